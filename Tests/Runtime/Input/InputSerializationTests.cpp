// The stored form of the input manager and its axes: buttons by key name,
// read back as codes by every reader; and the settings that the game
// builder writes, loaded as the player loads "mainData".
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Runtime/BaseClasses/ObjectSerializeTestSupport.h"
#include "Tests/Runtime/Input/InputTestSupport.h"
#include "Tests/TestSupport/LogCapture.h"

#include <cmath>
#include <limits>
#include <memory>

using namespace inputtest;
using namespace serializetest;

namespace
{
// One axis as the stream holds it, with buttons as names. The members follow the stored order,
// negative before positive, and the brace initialisers below depend on it.
struct StoredAxis
{
    std::string name, descriptive, descriptiveNegative;
    std::string negative, positive, altNegative, altPositive;
    float gravity, dead, sensitivity;
    bool snap, invert;
    SInt32 type, axis, joyNum;
};

// Writes the fields by hand in the stored order, so the tests compare against bytes that do not
// come from the code under test.
void AppendAxis(StreamBytes& bytes, const StoredAxis& axis)
{
    bytes.String(axis.name).String(axis.descriptive).String(axis.descriptiveNegative);
    bytes.String(axis.negative).String(axis.positive).String(axis.altNegative).String(axis.altPositive);
    bytes.F32(axis.gravity).F32(axis.dead).F32(axis.sensitivity);
    // The two flags take one byte each, and the padding after them puts the integers that follow
    // back on an aligned offset.
    bytes.U8(axis.snap).U8(axis.invert).Align();
    bytes.S32(axis.type).S32(axis.axis).S32(axis.joyNum);
}

// The element count comes first, then the axes back to back. With swapped set, the numbers are
// laid out in the opposite byte order.
std::vector<UInt8> ManagerBytes(const std::vector<StoredAxis>& axes, bool swapped = false)
{
    StreamBytes bytes(swapped);
    bytes.S32(static_cast<SInt32>(axes.size()));
    for (const StoredAxis& axis : axes)
        AppendAxis(bytes, axis);
    return bytes.Bytes();
}

// Gives the four buttons four different codes and the numbers distinct values, so a field that is
// skipped or read into its neighbour's place shows up.
InputAxis SteerAxis()
{
    InputAxis axis("Steer");
    axis.descriptiveName = "Right";
    axis.descriptiveNegativeName = "Left";
    axis.positiveButton = 397;
    axis.negativeButton = 270;
    axis.altPositiveButton = 280;
    axis.altNegativeButton = 329;
    axis.gravity = 2.5f;
    axis.dead = 0.25f;
    axis.sensitivity = 4;
    axis.snap = true;
    axis.invert = true;
    axis.type = InputAxis::kJoystickAxis;
    axis.axis = 5;
    axis.joyNum = 3;
    return axis;
}

// The stored form of SteerAxis; the two must be changed together. The names belong to codes 270,
// 397, 329 and 280, in the order negative, positive, alternative negative, alternative positive.
const StoredAxis kStoredSteer = {"Steer",   "Right",   "Left", "[+]", "joystick 3 button 7",
                                 "mouse 6", "page up", 2.5f,   0.25f, 4,
                                 true,      true,      2,      5,     3};

// Covers the stored fields only. The current value of an axis is not part of the layout, so it is
// checked separately. Floats are compared exactly because storing them must not change a bit.
void ExpectSameAxis(const InputAxis& read, const InputAxis& expected)
{
    EXPECT_EQ(read.m_Name, expected.m_Name);
    EXPECT_EQ(read.descriptiveName, expected.descriptiveName);
    EXPECT_EQ(read.descriptiveNegativeName, expected.descriptiveNegativeName);
    EXPECT_EQ(read.positiveButton, expected.positiveButton);
    EXPECT_EQ(read.negativeButton, expected.negativeButton);
    EXPECT_EQ(read.altPositiveButton, expected.altPositiveButton);
    EXPECT_EQ(read.altNegativeButton, expected.altNegativeButton);
    EXPECT_EQ(read.gravity, expected.gravity);
    EXPECT_EQ(read.dead, expected.dead);
    EXPECT_EQ(read.sensitivity, expected.sensitivity);
    EXPECT_EQ(read.snap, expected.snap);
    EXPECT_EQ(read.invert, expected.invert);
    EXPECT_EQ(read.type, expected.type);
    EXPECT_EQ(read.axis, expected.axis);
    EXPECT_EQ(read.joyNum, expected.joyNum);
}

// The stored node of the axes' elements.
TypeTree& AxisNode(TypeTree& managerTree)
{
    // Goes by position: the manager's first field is the axis vector, that field's first child is
    // the array, and the array's last child, after the size, describes an element. The reference
    // lets a caller edit the tree in place.
    return managerTree.m_Children.front().m_Children.front().m_Children.back();
}

class InputSerializationTest : public InputTest
{
protected:
    // Destroys the extra managers before the base fixture shuts down.
    void TearDown() override
    {
        for (Object* object : m_Created)
            DestroyObjectNoLock(object);
        InputTest::TearDown();
    }
    // The fixture owns the result and destroys it in TearDown, so a test must not destroy it
    // itself.
    InputManager* Create()
    {
        m_Created.push_back(NewObject<InputManager>());
        return static_cast<InputManager*>(m_Created.back());
    }

private:
    std::vector<Object*> m_Created;
};

TEST_F(InputSerializationTest, TheStoredLayoutOfTheAxes)
{
    std::vector<std::string> fields;
    // Down to the axis fields; strings are the standard string form.
    for (const std::string& line : DescribeTypeTree(GenerateTypeTree(*input)))
    {
        // Each level is indented by two spaces, which puts the axis fields at 8. The inner nodes
        // of strings lie deeper and are dropped.
        if (line.find_first_not_of(' ') <= 8)
            fields.push_back(line);
    }
    // A size of -1 marks data of variable length. Order, types and flags are all compared, so a
    // changed field here means that existing data is laid out differently from what the code
    // expects.
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "Base InputManager -1 0x8000",
                          "  m_Axes vector -1 0x8800",
                          "    Array Array -1 0x8800 array",
                          "      size SInt32 4 0x800",
                          "      data InputAxis -1 0x8800 v3",
                          "        m_Name string -1 0x8800",
                          "        descriptiveName string -1 0x8800",
                          "        descriptiveNegativeName string -1 0x8800",
                          "        negativeButton string -1 0x8800",
                          "        positiveButton string -1 0x8800",
                          "        altNegativeButton string -1 0x8800",
                          "        altPositiveButton string -1 0x8800",
                          "        gravity float 4 0x800",
                          "        dead float 4 0x800",
                          "        sensitivity float 4 0x800",
                          "        snap bool 1 0x800",
                          "        invert bool 1 0x4800",
                          "        type int 4 0x800",
                          "        axis int 4 0x800",
                          "        joyNum int 4 0x800",
                      }));
}

TEST_F(InputSerializationTest, ButtonsAreStoredByNameAndReadBackAsCodes)
{
    InputAxis unnamed("Unnamed");
    // A code without a name is stored as none.
    unnamed.positiveButton = 37;
    unnamed.sensitivity = 0.5f;
    UseAxes({SteerAxis(), unnamed});
    // Code 37 appears here as an empty positive button; the other values are those of the axis
    // above.
    const StoredAxis storedUnnamed = {"Unnamed", "",   "",    "",    "", "", "", 0,
                                      0.001f,    0.5f, false, false, 0,  0,  0};
    EXPECT_EQ(WriteObject(*input), ManagerBytes({kStoredSteer, storedUnnamed}));

    // Reads the same two axes in both byte orders, each time into a new manager that still has its
    // default axes.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        InputManager* read = Create();
        const std::vector<UInt8> bytes = ManagerBytes({kStoredSteer, storedUnnamed}, swapped);
        ASSERT_TRUE(swapped ? ReadObject<StreamReadSwappedTransfer>(*read, bytes, kSwapEndianess)
                            : ReadObject<StreamReadTransfer>(*read, bytes));
        // The stored axes replace the defaults.
        ASSERT_EQ(read->GetAxes().size(), 2u);
        ExpectSameAxis(read->GetAxes()[0], SteerAxis());
        // The round trip loses a code without a name: 37 went out as an empty string and comes
        // back as no key.
        unnamed.positiveButton = kNoKey;
        ExpectSameAxis(read->GetAxes()[1], unnamed);
        EXPECT_EQ(read->GetAxes()[1].GetValue(), 0);
    }

    // The tolerant reader over the same layout reads the same.
    InputManager* tolerant = Create();
    // This reader is guided by a type tree instead of a fixed layout. With a matching tree it must
    // give the same result.
    ASSERT_TRUE(ReadObjectTolerantly(*tolerant, GenerateTypeTree(*input), ManagerBytes({kStoredSteer})));
    ASSERT_EQ(tolerant->GetAxes().size(), 1u);
    ExpectSameAxis(tolerant->GetAxes()[0], SteerAxis());
}

TEST_F(InputSerializationTest, NamesTheTableLacksReadAsEmptySlots)
{
    // Each name is a near miss: wrong case, a doubled space, a joystick number too high and a
    // leading space. Names are matched exactly, without trimming or folding case.
    const StoredAxis stored = {"Typed",    "", "",     "Left Ctrl", "left  ctrl", "joystick 10 button 0",
                               " mouse 0", 0,  0.001f, 0.1f,        false,        false,
                               0,          0,  0};
    LogCapture capture;
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*input, ManagerBytes({stored})));
    // An unknown name is not treated as an error; the slot is left empty without a message.
    EXPECT_EQ(capture.Count(), 0u);
    ASSERT_EQ(input->GetAxes().size(), 1u);
    const InputAxis& axis = input->GetAxes()[0];
    for (KeyCode key :
         {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
        EXPECT_EQ(key, kNoKey);
}

TEST_F(InputSerializationTest, TheTolerantReaderKeepsTheButtonsTheDataLacks)
{
    // An older layout without two of the buttons and the joystick number.
    TypeTree tree = GenerateTypeTree(*input);
    // Editing the generated tree imitates data written with fewer fields. The bytes below have to
    // leave out the same three.
    for (const char* field : {"positiveButton", "altNegativeButton", "joyNum"})
        ASSERT_TRUE(RemoveChildNode(AxisNode(tree), field)) << field;
    StreamBytes bytes;
    bytes.S32(1);
    bytes.String("Horizontal").String("").String("");
    // With the other two buttons gone, these are the negative and the alternative positive button,
    // expected below as codes 281 and 373.
    bytes.String("page down").String("joystick 2 button 3");
    bytes.F32(1).F32(0.5f).F32(2).U8(0).U8(1).Align();
    bytes.S32(0).S32(0);

    InputAxis& current = input->GetAxes()[0];
    // The default is 0, which could not be told apart from a field that was reset; 4 can only be
    // the kept value.
    current.joyNum = 4;
    // Copied before the read, which shortens the axis list and may invalidate the reference to the
    // current axis.
    const KeyCode positive = current.positiveButton;
    const KeyCode altNegative = current.altNegativeButton;
    // Both defaults must be real keys, or keeping them would look the same as clearing them.
    ASSERT_NE(positive, kNoKey);
    ASSERT_NE(altNegative, kNoKey);
    ASSERT_TRUE(ReadObjectTolerantly(*input, tree, bytes.Bytes()));

    // The list shrinks from the defaults to the one stored axis, but the first element is read
    // over its existing contents, which is why fields absent from the data keep their values.
    ASSERT_EQ(input->GetAxes().size(), 1u);
    const InputAxis& read = input->GetAxes()[0];
    EXPECT_EQ(read.positiveButton, positive);
    EXPECT_EQ(read.altNegativeButton, altNegative);
    EXPECT_EQ(read.joyNum, 4);
    EXPECT_EQ(read.negativeButton, 281);
    EXPECT_EQ(read.altPositiveButton, 373);
    EXPECT_EQ(read.dead, 0.5f);
    EXPECT_TRUE(read.invert);
}

TEST_F(InputSerializationTest, NumbersThatAreNotFiniteAreReportedAndReplaced)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    StoredAxis stored = kStoredSteer;
    // One kind of unusable number in each of the three fields: both infinities and a NaN.
    stored.gravity = inf;
    stored.dead = -inf;
    stored.sensitivity = nan;
    LogCapture capture;
    ASSERT_TRUE(ReadObject<StreamReadTransfer>(*input, ManagerBytes({stored, kStoredSteer})));
    // One message for each bad number and none for the second, intact axis. Fatal on failure
    // because the third entry is read below.
    ASSERT_EQ(capture.Count(), 3u);
    for (const LogCapture::Entry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.logType, kLogTypeError);
        EXPECT_NE(entry.message.find("\"Steer\""), std::string::npos) << entry.message;
    }
    // The messages come in stored order, gravity, dead, sensitivity, so index 2 is the
    // sensitivity.
    EXPECT_EQ(
        capture.Entries()[2].message,
        "The input axis \"Steer\" stores the sensitivity nan, which is not a usable number; 0.1 is used");
    // Each field has its own replacement value, and the read as a whole still succeeds.
    const InputAxis& repaired = input->GetAxes()[0];
    EXPECT_EQ(repaired.gravity, 0);
    EXPECT_EQ(repaired.dead, 0.001f);
    EXPECT_EQ(repaired.sensitivity, 0.1f);
    ExpectSameAxis(input->GetAxes()[1], SteerAxis());
}

TEST_F(InputSerializationTest, DamagedDataIsReportedWithoutReadingPastIt)
{
    std::vector<UInt8> truncated = ManagerBytes({kStoredSteer});
    // The data ends with three integers of four bytes. Cutting six removes the last one and half
    // of the one before, so the stream stops in the middle of a field.
    truncated.resize(truncated.size() - 6);
    StreamBytes hugeCount;
    // Announces 2147483647 axes but holds only one name. The reader has to notice that the data
    // runs out instead of trusting the count.
    hugeCount.S32(0x7FFFFFFF).String("Steer");
    for (const std::vector<UInt8>& bytes : {truncated, hugeCount.Bytes()})
    {
        InputManager* read = Create();
        LogCapture capture;
        EXPECT_FALSE(ReadObject<StreamReadTransfer>(*read, bytes));
        EXPECT_GE(capture.Count(), 1u);
        // A new manager starts with its full set of default axes, so this also shows that a failed
        // read does not leave them in place.
        EXPECT_LE(read->GetAxes().size(), 1u);
    }
}

// The settings the game builder made from InputGame.json, loaded as the
// player loads its global managers.
class BuiltInputSettingsTest : public InputSerializationTest
{
protected:
    void SetUp() override
    {
        InputSerializationTest::SetUp();
        // Lets the tests name the built files by relative paths such as "mainData".
        SetBaseDirectory(std::string(MIVRA_INPUT_GAME_FOLDER) + "/Data");
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
    }
    // Destroys the loaded objects while the persistent manager they came from still exists, then
    // restores the base directory before the base fixture is torn down.
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DestroyObjectLocked(object);
        m_Manager.reset();
        SetBaseDirectory("");
        InputSerializationTest::TearDown();
    }
    // Turns path and local ID into an instance ID, and following the PPtr then loads the object.
    // Returns null if nothing was loaded or the object has another type, so callers must check.
    InputManager* Load(const std::string& path)
    {
        // The manager of table slot k is the object with local ID k + 1.
        Object* object = PPtr<Object>(m_Manager->PathAndLocalIDToInstanceID(path, kInputManagerSlot + 1));
        // Not an ASSERT, because GoogleTest's fatal checks return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(object, nullptr) << path;
        if (object != nullptr)
            m_Loaded.push_back(object);
        // The object was recorded before this cast, so one of the wrong type is still destroyed in
        // TearDown.
        return dynamic_cast<InputManager*>(object);
    }

private:
    std::unique_ptr<PathNamePersistentManager> m_Manager;
    std::vector<Object*> m_Loaded;
};

TEST_F(BuiltInputSettingsTest, TheBuilderWritesButtonNamesThatLoadAsCodes)
{
    // Holds each loaded manager written out again in one and the same byte order.
    std::vector<std::vector<UInt8>> written;
    for (const char* path : {"mainData", "bigEndianData"})
    {
        SCOPED_TRACE(path);
        InputManager* loaded = Load(path);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetAxes().size(), 2u);
        ExpectSameAxis(loaded->GetAxes()[0], SteerAxis());
        // Names the table lacks were stored as none.
        const InputAxis& typed = loaded->GetAxes()[1];
        EXPECT_EQ(typed.m_Name, "Typed");
        for (KeyCode key :
             {typed.positiveButton, typed.negativeButton, typed.altPositiveButton, typed.altNegativeButton})
            EXPECT_EQ(key, kNoKey);
        written.push_back(WriteObject(*loaded));
    }
    // Both files must yield identical bytes, so their byte order left no trace in the loaded
    // settings. The two entries exist here because a failed ASSERT in the loop would have ended
    // the test.
    EXPECT_EQ(written[0], written[1]);
}
} // namespace
