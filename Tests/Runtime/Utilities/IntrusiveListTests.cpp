/*
 * Exercises an intrusive ring list: inserting, moving, unlinking, appending, swapping, clearing
 * and destroying. Each item carries its own node, so a list only links storage that the fixture or
 * the test owns. After an operation the tests read the ring back through Contents, which walks it
 * both ways and cross-checks links, count and emptiness, while IsUnlinked covers nodes that should
 * be in no list. In the fixture an id equals its array position, so expected orders are plain
 * lists of ids.
 */
#include "Runtime/Utilities/IntrusiveList.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
struct Item
{
    explicit Item(int id) : id(id) {}
    int id;
    // Built from the item's own address, which is how Contents gets from a node back to the id.
    ListNode<Item> node{this};
};

// The ids in list order; fails the test when the ring is broken either way.
std::vector<int> Contents(IntrusiveList& list)
{
    std::vector<int> forward;
    for (IntrusiveListNode& node : list)
    {
        // The neighbours of the first and last node include the head, so the head's own links are
        // checked here too.
        EXPECT_EQ(node.next->prev, &node);
        EXPECT_EQ(node.prev->next, &node);
        // The downcast holds because only Item nodes are put into these lists and both walks leave
        // out the head, which belongs to no item.
        forward.push_back(static_cast<ListNode<Item>&>(node).GetData()->id);
    }
    std::vector<int> backward;
    // Starts at the last node and inserts at the front, so an intact ring gives the forward order
    // again and a wrong prev link shows up as a difference.
    for (IntrusiveListNode* node = list.Head().prev; node != &list.Head(); node = node->prev)
        backward.insert(backward.begin(), static_cast<ListNode<Item>*>(node)->GetData()->id);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(list.Count(), static_cast<int>(forward.size()));
    EXPECT_EQ(list.IsEmpty(), forward.empty());
    return forward;
}

bool IsUnlinked(const Item& item)
{
    // Null links mean "in no list"; the head of an empty list points at itself instead.
    return item.node.prev == nullptr && item.node.next == nullptr && !item.node.IsInList();
}

struct IntrusiveListTest : testing::Test
{
    // Declared before the lists and so destroyed after them: the lists let go of their nodes while
    // the items still exist.
    std::array<Item, 6> items{Item(0), Item(1), Item(2), Item(3), Item(4), Item(5)};
    IntrusiveList a;
    IntrusiveList b;

    void Fill(IntrusiveList& list, std::initializer_list<int> ids)
    {
        // The ids index items, so they must lie between 0 and 5. An item that is already linked is
        // moved, not added twice.
        for (int id : ids)
            list.PushBack(items[id].node);
    }
};

TEST_F(IntrusiveListTest, EmptyListIsHeadLinkedToItself)
{
    EXPECT_EQ(a.Head().next, &a.Head());
    EXPECT_EQ(a.Head().prev, &a.Head());
    EXPECT_EQ(Contents(a), std::vector<int>{});
    EXPECT_TRUE(IsUnlinked(items[0]));
}

TEST_F(IntrusiveListTest, InsertBeforeHeadOfEmptyListGivesOneNodeLinkedToHead)
{
    // The head follows the last node, so inserting before it appends; in an empty ring it is both
    // neighbours of the new node.
    IntrusiveList::InsertNodeBefore(a.Head(), items[0].node);
    EXPECT_EQ(items[0].node.prev, &a.Head());
    EXPECT_EQ(items[0].node.next, &a.Head());
    EXPECT_EQ(Contents(a), std::vector<int>{0});
}

TEST_F(IntrusiveListTest, InsertionsPlaceNodesWhereAsked)
{
    Fill(a, {0, 1, 2});
    // The position comes first and the node to place second: 3 lands ahead of 1.
    IntrusiveList::InsertNodeBefore(items[1].node, items[3].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 3, 1, 2}));
    a.PushFront(items[4].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{4, 0, 3, 1, 2}));
    b.PushFront(items[5].node);
    EXPECT_EQ(Contents(b), std::vector<int>{5});
}

TEST_F(IntrusiveListTest, InsertingALinkedNodeMovesIt)
{
    Fill(a, {0, 1, 2});
    Fill(b, {3});

    // Node 1 is still linked in a. The insert takes it out there first, so callers need no Unlink
    // before a move.
    b.PushBack(items[1].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 2}));
    EXPECT_EQ(Contents(b), (std::vector<int>{3, 1}));

    // Within one list: a reorder.
    IntrusiveList::InsertNodeBefore(items[0].node, items[2].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{2, 0}));
    a.PushFront(items[0].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 2}));
    // Moving the first node to the front and the last to the back.
    a.PushFront(items[0].node);
    a.PushBack(items[2].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 2}));
}

TEST_F(IntrusiveListTest, CheckedInsertOfANodeBeforeItselfChangesNothing)
{
    Fill(a, {0, 1, 2});
    // Position and node coincide, so there is no other node to link to. The checked form covers
    // this; with two different nodes it moves the second ahead of the first.
    IntrusiveList::InsertNodeBeforeChecked(items[1].node, items[1].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2}));
    IntrusiveList::InsertNodeBeforeChecked(items[0].node, items[2].node);
    EXPECT_EQ(Contents(a), (std::vector<int>{2, 0, 1}));
}

TEST_F(IntrusiveListTest, UnlinkRemovesOnlyLinkedNodes)
{
    Fill(a, {0, 1, 2});
    items[1].node.Unlink();
    EXPECT_TRUE(IsUnlinked(items[1]));
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 2}));

    // Unlink does nothing to a node outside any list, whether it was unlinked before, as 1, or
    // never inserted, as 5.
    items[1].node.Unlink();
    items[5].node.Unlink();
    EXPECT_TRUE(IsUnlinked(items[1]));
    EXPECT_TRUE(IsUnlinked(items[5]));
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 2}));

    items[0].node.Unlink();
    items[2].node.Unlink();
    EXPECT_EQ(Contents(a), std::vector<int>{});
}

TEST_F(IntrusiveListTest, AppendListMovesEveryNodeInOrder)
{
    Fill(a, {0, 1});
    // Appending an empty list must not bring b's head into a's ring.
    a.AppendList(b);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 1}));

    Fill(b, {2, 3, 4});
    a.AppendList(b);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Contents(b), std::vector<int>{});
}

TEST_F(IntrusiveListTest, ClearUnlinksEveryNodeSoItCanBeInsertedAgain)
{
    Fill(a, {0, 1, 2});
    a.Clear();
    EXPECT_EQ(Contents(a), std::vector<int>{});
    // Clear must reset the nodes and not just the head, or a later insert would still follow links
    // into the old ring.
    for (int id : {0, 1, 2})
        EXPECT_TRUE(IsUnlinked(items[id]));
    Fill(b, {2, 0});
    EXPECT_EQ(Contents(b), (std::vector<int>{2, 0}));
}

TEST_F(IntrusiveListTest, SwapExchangesContents)
{
    struct Case
    {
        std::vector<int> first;
        std::vector<int> second;
    };
    // Empty sides matter because an empty head points at itself: plainly exchanging the head links
    // would leave one head pointing at the other.
    const Case cases[] = {
        {{}, {0, 1, 2}}, {{0, 1, 2}, {}}, {{}, {}}, {{0, 1}, {2, 3, 4}}, {{0}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.first.size() << " and " << c.second.size() << " nodes");
        // Item 5 is left over in a from the previous round and no case lists it, so without this
        // it would stay in the ring.
        a.Clear();
        b.Clear();
        for (int id : c.first)
            a.PushBack(items[id].node);
        for (int id : c.second)
            b.PushBack(items[id].node);

        a.Swap(b);
        EXPECT_EQ(Contents(a), c.second);
        EXPECT_EQ(Contents(b), c.first);
        // The swapped lists stay usable: appending goes to the right head.
        a.PushBack(items[5].node);
        EXPECT_EQ(Contents(a).back(), 5);
        EXPECT_EQ(Contents(b), c.first);
    }
}

TEST(IntrusiveListLifetime, DestroyedNodesLeaveTheirListAndDestroyedListsReleaseTheirNodes)
{
    IntrusiveList list;
    Item kept(0);
    list.PushBack(kept.node);
    {
        // Dies while still linked, so its node has to take itself out, or the list would keep a
        // pointer to a dead object.
        Item temporary(1);
        list.PushBack(temporary.node);
        EXPECT_EQ(list.Count(), 2);
    }
    EXPECT_EQ(Contents(list), std::vector<int>{0});

    Item survivor(2);
    {
        // The opposite order: the list dies first and has to reset the node, which would otherwise
        // point at a dead head.
        IntrusiveList shortLived;
        shortLived.PushBack(survivor.node);
    }
    EXPECT_TRUE(IsUnlinked(survivor));
}
} // namespace
