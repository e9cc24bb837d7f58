#pragma once
// The fixed-function texture stages of a shader pass as the device runs
// them. The shader system owns the stages and knows how a stage's texture
// and constant colour come out of a property sheet; the device only reads
// the combiner words and asks for the rest.
//
// A combiner word (the same layout for colour and alpha):
//   bits 0-1   source of argument 1 (0 previous, 1 texture, 2 constant, 3 primary colour)
//   bits 2-7   operand of argument 1 (0 colour, 1 alpha, 2 one minus colour, 3 one minus alpha)
//   bit 15     clear: two-operand form, bits 8-15 the operation (TextureCombineOp)
//              set: three-operand form, bits 8-9 source and bits 10-12 operand of
//              argument 2, bits 13-14 the mode (TextureCombineMode)
//   bits 16-17 source of argument 0
//   bits 18-23 operand of argument 0
//   bits 24-31 scale (1, 2 or 4)

#include "Runtime/Math/Color.h"

#include <cstdint>

namespace ShaderLang
{
class PropertySheet;
}

enum TextureCombineSource
{
    kCombineSourcePrevious = 0,
    kCombineSourceTexture,
    kCombineSourceConstant,
    kCombineSourcePrimaryColor,
};

enum TextureCombineOperand
{
    kCombineOperandColor = 0,
    kCombineOperandAlpha,
    kCombineOperandOneMinusColor,
    kCombineOperandOneMinusAlpha,
};

enum TextureCombineOp
{
    kCombineReplace = 0,
    kCombineModulate,
    kCombineAdd,
    kCombineAddSigned,
    kCombineSubtract,
    kCombineInterpolate,
    kCombineDot3,
    kCombineDot3RGBA,
    kCombineOpCount
};

enum TextureCombineMode
{
    kCombineModeInterpolate = 0,
    kCombineModeMultiplyAdd,
    kCombineModeMultiplySignedAdd,
    kCombineModeMultiplySubtract,
};

enum
{
    kCombinerThreeOperandBit = 1u << 15,
};

// The two-operand word op(argument 0, argument 1) x scale.
constexpr std::uint32_t MakeTextureCombiner(int op, int source0, int operand0, int source1, int operand1,
                                            int scale = 1)
{
    return std::uint32_t(source1) | std::uint32_t(operand1) << 2 | std::uint32_t(op) << 8 |
           std::uint32_t(source0) << 16 | std::uint32_t(operand0) << 18 | std::uint32_t(scale) << 24;
}

// The three-operand word of a mode over arguments 0, 1 and 2.
constexpr std::uint32_t MakeTextureCombiner3(int mode, int source0, int operand0, int source1, int operand1,
                                             int source2, int operand2, int scale = 1)
{
    return std::uint32_t(source1) | std::uint32_t(operand1) << 2 | std::uint32_t(source2) << 8 |
           std::uint32_t(operand2) << 10 | std::uint32_t(mode) << 13 | kCombinerThreeOperandBit |
           std::uint32_t(source0) << 16 | std::uint32_t(operand0) << 18 | std::uint32_t(scale) << 24;
}

class TextureCombinerStages
{
public:
    virtual ~TextureCombinerStages() = default;

    virtual std::uint32_t GetColorCombiner(int stage) const = 0;
    virtual std::uint32_t GetAlphaCombiner(int stage) const = 0;
    // False when the stage's texture cannot be bound with these properties.
    virtual bool IsTextureUsable(int stage, const ShaderLang::PropertySheet* properties) const = 0;
    // Binds the stage's texture on the texture unit of the same number
    // (GfxDevice::SetTexture keeping the owner stamp, then the unit's
    // matrix, coordinate generation and bias).
    virtual void ApplyTexture(int stage, const ShaderLang::PropertySheet* properties) const = 0;
    virtual ColorRGBAf GetConstantColor(int stage, const ShaderLang::PropertySheet* properties) const = 0;
};

// What GfxDevice::CreateTextureCombiners made: the stages it checked, which
// the caller keeps alive for as long as the record.
struct TextureCombinersGL
{
    int stageCount = 0;
    const TextureCombinerStages* stages = nullptr;
};
