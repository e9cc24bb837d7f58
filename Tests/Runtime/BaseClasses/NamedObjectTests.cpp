/*
 * Checks how objects handle their names: which changes mark an object dirty, which allocator
 * supplies the characters, and which base classes can be created. The fixture starts the object
 * model before each test, and each test destroys the objects it created.
 */
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

using namespace objecttest;

namespace
{
class NamedObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { StartObjectModel(); }
};
} // namespace

TEST_F(NamedObjectTest, OnlyANewNameMarksTheObjectDirty)
{
    Texture2D* texture = NewObject<Texture2D>();
    EXPECT_STREQ(texture->GetName(), "");
    // A new object's name is already empty, and null is treated as empty too, so neither call
    // changes anything.
    texture->SetName("");
    EXPECT_FALSE(texture->IsDirty());
    texture->SetName(nullptr);
    EXPECT_FALSE(texture->IsDirty());

    texture->SetName("Bricks");
    EXPECT_TRUE(texture->IsDirty());
    EXPECT_STREQ(texture->GetName(), "Bricks");
    EXPECT_EQ(texture->GetClassName(), "Texture2D");

    texture->ClearDirty();
    texture->SetName("Bricks");
    EXPECT_FALSE(texture->IsDirty());
    texture->SetName("Bricks2");
    EXPECT_TRUE(texture->IsDirty());
    DestroyObjectLocked(texture);
}

TEST_F(NamedObjectTest, NameCharactersComeFromTheOwningAllocator)
{
    CountingAllocator allocator;
    Object* mesh = Object::CreateObjectByClassID(Mesh::kClassID, 0, &allocator, kCreateObjectDefault);
    EXPECT_EQ(allocator.allocations, 1);
    mesh->SetName("A name too long to be kept inside the string itself");
    // The first allocation is the object, the second the characters of the long name. Destroying
    // the mesh must give both back to the same allocator.
    EXPECT_EQ(allocator.allocations, 2);
    DestroyObjectLocked(mesh);
    EXPECT_EQ(allocator.releases, 2);
}

TEST_F(NamedObjectTest, OnlyTheExtensionBaseCanBeCreated)
{
    Object* extension =
        Object::CreateObjectByClassID(EditorExtension::kClassID, 0, nullptr, kCreateObjectDefault);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->GetClassID(), 18);
    EXPECT_FALSE(static_cast<EditorExtension*>(extension)->ResidesInPrefab());
    EXPECT_STREQ(extension->GetName(), "");
    // An extension has no name of its own: setting one is accepted without effect.
    extension->SetName("ignored");
    EXPECT_STREQ(extension->GetName(), "");
    DestroyObjectLocked(extension);

    // The named base cannot be created by class ID; the request yields null.
    EXPECT_EQ(Object::CreateObjectByClassID(NamedObject::kClassID, 0, nullptr, kCreateObjectDefault),
              nullptr);
}
