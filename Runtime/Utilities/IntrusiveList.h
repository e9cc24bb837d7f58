#pragma once
// Allocation-free lists: an object embeds a node, and a list is a head node
// in a ring with its nodes. An unlinked node has null links; an empty list's
// head links to itself. A node is in at most one list at a time.

#include <utility>

class IntrusiveListNode
{
public:
    IntrusiveListNode() = default;
    // A copied or moved node would leave its neighbours pointing at the original.
    IntrusiveListNode(const IntrusiveListNode&) = delete;
    IntrusiveListNode& operator=(const IntrusiveListNode&) = delete;
    // Leaving the list on destruction keeps the ring free of dangling links.
    ~IntrusiveListNode() { Unlink(); }

    bool IsInList() const { return prev != nullptr; }

    // Joins the neighbours and clears both links; an unlinked node is left alone.
    void Unlink()
    {
        if (prev == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }

    IntrusiveListNode* prev = nullptr;
    IntrusiveListNode* next = nullptr;
};

// A node that leads back to the object it is embedded in.
template <class T> class ListNode : public IntrusiveListNode
{
public:
    explicit ListNode(T* data) : m_Data(data) {}
    T* GetData() const { return m_Data; }

private:
    T* m_Data;
};

class IntrusiveList
{
public:
    class iterator
    {
    public:
        explicit iterator(IntrusiveListNode* node) : m_Node(node) {}
        IntrusiveListNode& operator*() const { return *m_Node; }
        IntrusiveListNode* operator->() const { return m_Node; }
        iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator==(const iterator& other) const = default;

    private:
        IntrusiveListNode* m_Node;
    };

    IntrusiveList() { LinkHeadToItself(); }
    IntrusiveList(const IntrusiveList&) = delete;
    IntrusiveList& operator=(const IntrusiveList&) = delete;
    // The nodes outlive the list unlinked rather than pointing at a dead head.
    ~IntrusiveList() { Clear(); }

    IntrusiveListNode& Head() { return m_Head; }
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    iterator begin() { return iterator(m_Head.next); }
    iterator end() { return iterator(&m_Head); }

    // Moves the node (out of any list it is in) to just before the position;
    // before the head means at the end.
    static void InsertNodeBefore(IntrusiveListNode& position, IntrusiveListNode& node)
    {
        node.Unlink();
        node.prev = position.prev;
        node.next = &position;
        position.prev->next = &node;
        position.prev = &node;
    }

    static void InsertNodeBeforeChecked(IntrusiveListNode& position, IntrusiveListNode& node)
    {
        if (&position != &node)
            InsertNodeBefore(position, node);
    }

    void PushFront(IntrusiveListNode& node)
    {
        // Unlinked first: the node may itself be the current first node.
        node.Unlink();
        InsertNodeBefore(*m_Head.next, node);
    }
    void PushBack(IntrusiveListNode& node) { InsertNodeBefore(m_Head, node); }

    // Moves every node of the source, in order, to the end of this list.
    void AppendList(IntrusiveList& source)
    {
        while (!source.IsEmpty())
            PushBack(*source.m_Head.next);
    }

    void Clear()
    {
        IntrusiveListNode* node = m_Head.next;
        while (node != &m_Head)
        {
            IntrusiveListNode* next = node->next;
            node->prev = nullptr;
            node->next = nullptr;
            node = next;
        }
        LinkHeadToItself();
    }

    int Count() const
    {
        int count = 0;
        for (const IntrusiveListNode* node = m_Head.next; node != &m_Head; node = node->next)
            ++count;
        return count;
    }

    void Swap(IntrusiveList& other)
    {
        IntrusiveListNode& a = m_Head;
        IntrusiveListNode& b = other.m_Head;
        std::swap(a.prev, b.prev);
        std::swap(a.next, b.next);
        // A list that was empty pointed at its own head, now the wrong one.
        RepointEmpty(a, b);
        RepointEmpty(b, a);
        a.prev->next = &a;
        a.next->prev = &a;
        b.prev->next = &b;
        b.next->prev = &b;
    }

private:
    void LinkHeadToItself()
    {
        m_Head.prev = &m_Head;
        m_Head.next = &m_Head;
    }

    static void RepointEmpty(IntrusiveListNode& head, IntrusiveListNode& other)
    {
        if (head.prev == &other)
            head.prev = &head;
        if (head.next == &other)
            head.next = &head;
    }

    IntrusiveListNode m_Head;
};
