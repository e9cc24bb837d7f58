#pragma once
// A hook that sees what the render loops do, in order: every pass applied
// and every draw handed on (a batched draw reports each of its entries).
// Tests and benchmarks install one; without it nothing is recorded.

class BaseRenderer;
class Material;

class RenderLoopRecorder
{
public:
    virtual void PassApplied(const Material& material, int subShaderIndex, int passIndex) = 0;
    virtual void Drawn(const BaseRenderer& renderer, int subsetIndex) = 0;
    virtual void RenderableInvoked(int queue) = 0;
    virtual void SkyboxDrawn() = 0;

protected:
    ~RenderLoopRecorder() = default;
};

void SetRenderLoopRecorder(RenderLoopRecorder* recorder);
RenderLoopRecorder* GetRenderLoopRecorder();
void RecordRenderLoopDraw(const BaseRenderer& renderer, int subsetIndex);
