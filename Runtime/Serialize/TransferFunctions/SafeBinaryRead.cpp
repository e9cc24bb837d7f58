/*
 * Reads the fields of an object out of data laid out by a stored type tree, which may differ from
 * what the class asks for. Begin looks for the wanted name, or an old name of it, under the
 * innermost open field, works out where its bytes lie and opens it on m_Positions; the result
 * tells the caller whether the types match or need a conversion. Open arrays also keep an entry in
 * m_ArrayPositions that tracks the current element. The first failure of data or tree is latched,
 * after which further fields are not found and keep their values.
 */
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include "Runtime/Serialize/SerializationRenames.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// The name and line under which a root of another name is reported.
const char kRootNameReportFile[] = "Runtime/Serialize/TransferFunctions/SafeBinaryRead";
const int kRootNameReportLine = 213;
// Stored trees are never read deeper than this.
const int kMaxStoredTreeDepth = 50;

// Stepped over by adding the byte size.
bool HasFixedSize(const TypeTree& node)
{
    // A size of -1 marks data of varying length. Aligned descendants rule out a fixed size as
    // well, because their padding depends on where the node starts. The node's own padding is
    // allowed here, as WalkNode adds it after the size.
    return node.m_ByteSize != -1 && (node.m_MetaFlag & kAnyChildUsesAlignBytesFlag) == 0;
}

// Elements of this node lie at a constant stride.
bool HasFixedStride(const TypeTree& node)
{
    // Padding after the element itself breaks the stride too: 5-byte aligned elements start at 0,
    // 8 and 16, not at 0, 5 and 10.
    return node.m_ByteSize != -1 && (node.m_MetaFlag & (kAlignBytesFlag | kAnyChildUsesAlignBytesFlag)) == 0;
}

// Checks the whole subtree, not just the direct children; a nextSameName of 0 or more points to a
// later sibling with the same name.
bool HasUniqueSiblingNames(const TypeTree& node)
{
    for (const TypeTreeChildIndex::Child& child : node.GetChildIndex().GetChildren())
    {
        if (child.nextSameName >= 0 || !HasUniqueSiblingNames(*child.node))
            return false;
    }
    return true;
}

// Whether a type spelled otherwise reads as the wanted one.
bool IsOtherTypeAccepted(const char* storedType, const char* wantedType)
{
    if (IsTypeRenamedTo(storedType, wantedType))
        return true;
    // A reference to a script class takes any stored reference.
    return std::strncmp(wantedType, "PPtr<$", 6) == 0 && std::strncmp(storedType, "PPtr<", 5) == 0;
}
} // namespace

SafeBinaryRead::SafeBinaryRead()
{
    m_Cursor.Reset();
}

// Binds the tree and the byte range and closes all fields, so that the next Begin opens the root.
// The tree is kept by pointer and must outlive the reading. The cursor is not set up here.
void SafeBinaryRead::Init(const TypeTree* storedRoot, SInt64 bytePosition, SInt64 byteSize,
                          TransferInstructionFlags flags)
{
    m_OldBaseType = storedRoot;
    m_BaseBytePosition = bytePosition;
    m_ByteSize = byteSize;
    m_Flags = flags;
    m_Positions.clear();
    m_ArrayPositions.clear();
    m_Failed = false;
}

// Binds this reader to the innermost open field of the outer one, so that a conversion can read
// that field as a root of its own.
void SafeBinaryRead::InitForConversion(SafeBinaryRead& outer)
{
    CacheBase* cache = outer.m_Cursor.GetCache();
    if (outer.m_Positions.empty() || cache == nullptr)
    {
        AssertString("A conversion needs an open field of a bound reader");
        // Without a tree the next Begin fails at the root, so the conversion reads nothing.
        Init(nullptr, 0, 0, outer.m_Flags);
        return;
    }
    const TypeTreePosition& field = outer.m_Positions.back();
    // The range runs to the end of the outer data, not of the field, whose size need not be fixed.
    Init(field.node, field.bytePosition, outer.DataEnd() - field.bytePosition, outer.m_Flags);
    m_Cursor.InitRead(*cache, m_BaseBytePosition, m_ByteSize);
}

bool SafeBinaryRead::ReadsAsStreamed(const TypeTree& stored, const TypeTree& own)
{
    // An equal layout is not enough: a stream takes siblings of one name in order, while the
    // lookup by name would give the first of them again.
    return TypeTree::HasSameLayout(stored, own) && HasUniqueSiblingNames(stored);
}

// Tries the neighbours of the last match before any search by name, which serves classes that ask
// for their fields in stored order or in exact reverse. A result of -1 is no verdict on the field;
// it leaves the decision to FindChild.
inline SInt32 SafeBinaryRead::FindNearby(TypeTreePosition& parent, const char* name)
{
    // Fetched at the first lookup under this node; FindPrevious and FindChild rely on it being
    // set.
    if (parent.children == nullptr)
        parent.children = &parent.node->GetChildIndex();
    const TypeTreeChildIndex::Child* children = parent.children->GetChildren().data();
    // The one after the last match, unless that match has the same name.
    const SInt32 cached = parent.cachedChild;
    const SInt32 next = cached + 1;
    const auto isNext = [&]
    {
        // With children a, a and the last match on the first, asking for a once more must give the
        // first again, as FindChild would.
        return next < parent.children->GetCount() && TypeTreeChildIndex::NameMatches(children[next], name) &&
               (cached < 0 || children[cached].nextSameName != next);
    };
    // A class that asked for the last field in reverse most likely does so again.
    const bool nextFirst = !parent.inReverse;
    if (nextFirst && isNext())
        return next;
    const SInt32 previous = FindPrevious(parent, name);
    // With nextFirst set, the next child has been tried already.
    if (previous >= 0 || nextFirst)
        return previous;
    return isNext() ? next : -1;
}

inline SInt32 SafeBinaryRead::FindPrevious(TypeTreePosition& parent, const char* name)
{
    const TypeTreeChildIndex::Child* children = parent.children->GetChildren().data();
    // Asked for in reverse: the child before the last match is FindChild's
    // answer when it is the only one of its name, the node's end is checked
    // and no old name of the field is stored before it. A stored name is
    // renamed only when a child carries a renamed field's name.
    const SInt32 previous = parent.cachedChild - 1;
    // The cheap tests come first and the search for old names last. If the first old name is
    // stored at child 4, children up to 4 pass without that search; child 6 passes only if no
    // renamed field is stored or this field has no old names.
    if (previous >= 0 && parent.endChecked && parent.renamesFetched && children[previous].firstOfName &&
        children[previous].nextSameName < 0 && TypeTreeChildIndex::NameMatches(children[previous], name) &&
        (previous <= parent.firstOldNameChild || !parent.renamedFieldStored ||
         FindOldNames(parent, name) == nullptr))
        return previous;
    return -1;
}

// Opens a field under the innermost open one, or the root when none is open. Every result other
// than kNotFound and kReadInPlace leaves an entry on m_Positions that the caller must close with
// EndTransfer.
SInt32 SafeBinaryRead::Begin(const char* name, const char* typeName, ConversionFunction* converter,
                             SInt64* valuePosition)
{
    // Cleared before any return, so that no stale converter is left behind. It may stay null even
    // with kNeedsConversion, so callers must test it.
    if (converter != nullptr)
        *converter = nullptr;
    if (m_Positions.empty())
        return BeginRoot(name, typeName);
    if (HasFailed())
        return kNotFound;
    TypeTreePosition& parent = m_Positions.back();
    SInt32 found = FindNearby(parent, name);
    SInt64 position;
    // FindNearby gives only a child number, whose position is still to be worked out; FindChild
    // gives both.
    if (!(found >= 0 ? PositionChild(parent, found, position) : FindChild(parent, name, found, position)))
        return kNotFound;
    // Before any match, the node's end stands for the last one.
    const bool reverseFromEnd = parent.cachedChild < 0 && found == parent.children->GetCount() - 1;
    Select(parent, found, position);
    // A first request that hits the last child suggests a class asking backwards, so FindNearby
    // will try the previous child first from now on.
    parent.inReverse = parent.inReverse || reverseFromEnd;
    const TypeTreeChildIndex::Child& child = parent.children->GetChildren()[found];
    const TypeTree& node = *child.node;
    // Child 0 of an array is its count. The other child describes every element, so its position
    // depends on which element is due.
    if (parent.node->m_IsArray != 0 && found != 0)
    {
        position = PositionArrayElement(node, position);
        if (HasFailed())
            return kNotFound;
    }
    else if (valuePosition != nullptr && TypeTreeChildIndex::TypeMatches(child, typeName))
    {
        // A value is read where its field would open.
        *valuePosition = position;
        // Nothing was pushed, so there is no field to close.
        return kReadInPlace;
    }
    // Opened before the types are compared, because a conversion works on the innermost open
    // field.
    Push(node, typeName, position);

    // A renamed type or an accepted reference counts as a match and is read without conversion.
    if (TypeTreeChildIndex::TypeMatches(child, typeName) ||
        IsOtherTypeAccepted(node.m_Type.c_str(), typeName))
        return HasFixedStride(node) ? kFastPathMatchesType : kMatchesType;
    if (converter != nullptr)
        *converter = FindBasicTypeConverter(node.m_Type.c_str(), typeName);
    return kNeedsConversion;
}

SInt32 SafeBinaryRead::BeginRoot(const char* name, const char* typeName)
{
    if (m_OldBaseType == nullptr)
    {
        ErrorString("The object has no stored type tree to be read with; it keeps its values");
        m_Failed = true;
        return kNotFound;
    }
    // Reported, then read all the same.
    if (!NamesEqual(m_OldBaseType->m_Name.c_str(), name))
        ReportLogMessage("name != m_OldBaseType->m_Name", 0, kRootNameReportFile, kRootNameReportLine,
                         kLogModeError, 0, 0);
    Push(*m_OldBaseType, typeName, m_BaseBytePosition);
    // The stored root type is not compared with typeName; the root is opened whatever its type.
    return kMatchesType;
}

bool SafeBinaryRead::FindChild(TypeTreePosition& parent, const char* name, SInt32& found, SInt64& position)
{
    const TypeTreeChildIndex& index = *parent.children;
    const std::vector<TypeTreeChildIndex::Child>& children = index.GetChildren();
    const SInt32 cached = parent.cachedChild;

    // The first child of that name from the last match on; failing that, the
    // first child of that name or of an old name of the field.
    // Asked for in reverse, it is the one before the last match, or the
    // last child at first.
    const SInt32 previous = (cached >= 0 ? cached : index.GetCount()) - 1;
    // The shortcut holds only for the first child of its name, since that is the one the search
    // would return.
    const SInt32 first = previous >= 0 && children[previous].firstOfName &&
                                 TypeTreeChildIndex::NameMatches(children[previous], name)
                             ? previous
                             : index.Find(name);
    SInt32 match = first;
    // With children a, b, c, a and the last match on b, asking for a moves from child 0 on to
    // child 3. Asking for b after that runs off the chain and falls back to child 1 below.
    while (match >= 0 && match < cached)
        match = children[match].nextSameName;
    if (match < 0)
    {
        // Searched as far as the end: the data must hold all children.
        if (!parent.endChecked)
        {
            SInt64 end;
            // One past the last child stands for the end of the node, so this steps over whatever
            // is left and fails if the data is too short.
            if (!PositionChild(parent, static_cast<SInt32>(children.size()), end))
                return false;
            parent.endChecked = true;
            UpdateReverseLimit(parent);
        }
        match = first;
        // The earliest stored child wins, whichever name it carries: with the current name at
        // child 5 and an old one at child 2, child 2 is taken.
        if (const OldFieldNames* oldNames = FindOldNames(parent, name))
        {
            for (const std::string& oldName : *oldNames)
            {
                const SInt32 old = index.Find(oldName.c_str());
                if (old >= 0 && (match < 0 || old < match))
                    match = old;
            }
        }
        if (match < 0)
            return false;
    }
    else if (cached < 0 && match == index.GetCount() - 1)
        ExpectReverse(parent);
    found = match;
    return PositionChild(parent, match, position);
}

// Prepares the two things FindPrevious insists on, a checked end and fetched renames, once the
// first request has hit the last child. If the end offset is unknown or lies past the data,
// nothing changes and FindChild checks the end when it needs to.
void SafeBinaryRead::ExpectReverse(TypeTreePosition& parent)
{
    const SInt64 endOffset = parent.children->GetEndOffset();
    if (parent.endChecked || endOffset < 0 || parent.bytePosition + endOffset > DataEnd())
        return;
    parent.endChecked = true;
    FetchRenames(parent);
    UpdateReverseLimit(parent);
}

// Looked up once per open field and kept on its entry. The facts depend on the type name, so
// OverrideTypeName clears the mark to have them fetched again.
void SafeBinaryRead::FetchRenames(TypeTreePosition& parent)
{
    if (parent.renamesFetched)
        return;
    const TypeTreeChildIndex::RenameFacts facts = parent.children->GetRenameFacts(parent.typeName);
    parent.renames = facts.renames;
    parent.firstOldNameChild = facts.firstOldNameChild;
    parent.renamedFieldStored = facts.renamedFieldStored;
    parent.renamesFetched = true;
    UpdateReverseLimit(parent);
}

const OldFieldNames* SafeBinaryRead::FindOldNames(TypeTreePosition& parent, const char* name)
{
    FetchRenames(parent);
    if (parent.renames == nullptr)
        return nullptr;
    // A class renames few fields: comparing in place beats the map's search,
    // which measures the name at every step.
    for (const auto& field : *parent.renames)
    {
        if (NamesEqual(field.first.c_str(), name))
            return &field.second;
    }
    return nullptr;
}

// Finds where a child starts by stepping over those before it. The number may equal the child
// count, which gives the end of the node.
bool SafeBinaryRead::StepToChild(const TypeTreePosition& parent, SInt32 number, SInt64 offset,
                                 SInt64& position)
{
    const TypeTreeChildIndex& index = *parent.children;
    const std::vector<TypeTreeChildIndex::Child>& children = index.GetChildren();
    // Stepped over from the nearest known position, so that data ending too
    // soon is reported where it ends.
    SInt32 from = 0;
    SInt64 at = parent.bytePosition;
    if (offset < 0 && parent.bytePosition + children[index.GetLastFixedOffsetChild()].offset <= DataEnd())
    {
        from = index.GetLastFixedOffsetChild();
        at = parent.bytePosition + children[from].offset;
    }
    // The last match is used when it lies nearer: with fixed offsets up to child 2, the last match
    // at child 4 and child 6 wanted, only children 4 and 5 are stepped over. A last match beyond
    // the wanted child is no help, as steps go forward only.
    if (parent.cachedChild > from && parent.cachedChild <= number)
    {
        from = parent.cachedChild;
        at = parent.cachedChildPosition;
    }
    for (; from < number; from++)
    {
        StepOver(*children[from].node, at);
        if (HasFailed())
            return false;
    }
    position = at;
    return true;
}

// Turns the position of the first element into that of the element now due, then moves the index
// on, so that repeated calls walk through the array.
SInt64 SafeBinaryRead::PositionArrayElement(const TypeTree& element, SInt64 firstElement)
{
    // Element positions are known only inside an array opened as one.
    if (m_ArrayPositions.empty() || m_ArrayPositions.back().arrayDepth != m_Positions.size() - 1)
        return firstElement;
    ArrayPosition& array = m_ArrayPositions.back();
    const SInt32 index = array.index;
    SInt64 position = firstElement;
    // For 12-byte elements, index 3 lies 36 bytes after the first.
    if (HasFixedStride(element))
        position += static_cast<SInt64>(index) * element.m_ByteSize;
    else
    {
        SInt32 at = 0;
        // Going from element 4 to element 5 skips one element instead of five. An index before the
        // remembered one starts over from the first element.
        if (index >= array.cachedElementIndex)
        {
            position = array.cachedElementPosition;
            at = array.cachedElementIndex;
        }
        for (; at < index && !HasFailed(); at++)
            SkipNode(element, position, 0);
        array.cachedElementIndex = index;
        array.cachedElementPosition = position;
    }
    array.index = index + 1;
    return position;
}

// Forgets the last match and the checked end, but keeps the fetched renames, which depend only on
// the type name.
void SafeBinaryRead::RestartChildSearch(TypeTreePosition& position)
{
    position.cachedChild = -1;
    position.inReverse = false;
    position.cachedChildPosition = position.bytePosition;
    position.endChecked = false;
    position.reverseLimit = -1;
}

// The limit is the highest child that may be taken in reverse without looking for old names, from
// the same facts that FindPrevious tests. It stays at -1 until both the end is checked and the
// renames are fetched, so each of those steps calls this.
void SafeBinaryRead::UpdateReverseLimit(TypeTreePosition& position)
{
    if (!position.endChecked || !position.renamesFetched)
        position.reverseLimit = -1;
    else
        position.reverseLimit =
            position.renamedFieldStored ? position.firstOldNameChild : std::numeric_limits<SInt32>::max();
}

void SafeBinaryRead::ReportUnbalancedEnd()
{
    AssertString("EndTransfer without an open field");
}

// Opens an array and reads its count. True obliges the caller to call EndArrayTransfer; false
// leaves nothing open. The count keeps its value when the stored size is absent or has no
// converter, so callers should set it beforehand.
bool SafeBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, SInt32& count)
{
    if (BeginTransfer(name, typeName, nullptr) == kNotFound)
        return false;
    const TypeTree& array = *m_Positions.back().node;
    if (array.m_IsArray == 0 || array.m_Children.size() != 2)
    {
        // Stored as something else: the field keeps its value.
        if (array.m_IsArray != 0)
            ReportMalformedTree("an array node does not hold a count and one element");
        // The field was opened above even though it is no usable array, so it has to be closed
        // again.
        EndTransfer();
        return false;
    }
    ConversionFunction converter;
    const SInt32 sizeResult = BeginTransfer("size", "SInt32", &converter);
    if (sizeResult > 0)
        ReadValueAt(m_Positions.back().bytePosition, count);
    else if (sizeResult == kNeedsConversion && converter != nullptr)
        converter(&count, *this);
    // Closed even when no converter was found, because the field was opened all the same.
    if (sizeResult != kNotFound)
        EndTransfer();
    // Added after the size is closed, so that the depth is that of the array itself and fields
    // inside an element do not match it. The huge element index means none is remembered yet: the
    // first lookup then starts at the first element, not at position -1.
    m_ArrayPositions.push_back({0, -1, std::numeric_limits<SInt32>::max(), m_Positions.size() - 1});
    return true;
}

void SafeBinaryRead::EndArrayTransfer()
{
    if (!m_ArrayPositions.empty())
        m_ArrayPositions.pop_back();
    EndTransfer();
}

bool SafeBinaryRead::CheckElementCount(SInt32 count)
{
    const TypeTreePosition& array = m_Positions.back();
    const TypeTree& element = array.node->m_Children.back();
    // Elements of varying or zero size count as one byte each, so that the data left still bounds
    // the count. With 12-byte elements and 100 bytes left, 8 elements pass and 9 are rejected.
    const SInt64 minimumBytes = HasFixedStride(element) ? std::max<SInt64>(element.m_ByteSize, 1) : 1;
    return CheckCount(count, minimumBytes, array.bytePosition + 4);
}

// Gives the size and leaves the cursor on the first byte, from where ReadDirect goes on. The size
// is 0 when the field is missing or its count does not fit the data.
void SafeBinaryRead::ReadTypelessDataSize(SInt32& size, const char* name)
{
    size = 0;
    SInt32 count = 0;
    if (!BeginArrayTransfer(name, "TypelessData", count))
        return;
    const SInt64 dataStart = m_Positions.back().bytePosition + 4;
    if (CheckCount(count, 1, dataStart))
    {
        size = count;
        m_Cursor.SetPosition(dataStart);
    }
    EndArrayTransfer();
}

void SafeBinaryRead::ReadDirect(void* destination, SInt32 byteCount)
{
    if (destination == nullptr || byteCount <= 0 || HasFailed())
        return;
    ReadBulkAt(m_Cursor.GetPosition(), destination, byteCount);
}

void SafeBinaryRead::OverrideTypeName(const char* typeName)
{
    if (!m_Positions.empty())
    {
        // Another type name has other renames, so the ones fetched and the limit derived from them
        // no longer hold.
        m_Positions.back().typeName = typeName;
        m_Positions.back().renamesFetched = false;
        m_Positions.back().reverseLimit = -1;
    }
}

// Moves the position past one node, visiting children only where the size is not fixed. With
// kReport a bad tree or range is reported and latched; without it the walk just returns false.
// After a false result the position may have moved part of the way and must not be used.
template <bool kReport> bool SafeBinaryRead::WalkNode(const TypeTree& node, SInt64& position, int depth)
{
    const auto malformed = [this](const char* reason)
    {
        if constexpr (kReport)
            ReportMalformedTree(reason);
        return false;
    };
    // Past the data, or fewer bytes left than `needed` from `start`.
    const auto outside = [this](SInt64 start, SInt64 needed)
    {
        if constexpr (kReport)
            RejectRead(start, needed);
        return false;
    };
    if (HasFailed())
        return false;
    if (depth > kMaxStoredTreeDepth)
        return malformed("it is nested too deeply");
    if (node.m_ByteSize < -1)
        return malformed("a node has a negative byte size");

    // Tested before the array case, so that a fixed-size node is passed in one step.
    if (HasFixedSize(node))
        position += node.m_ByteSize;
    else if (node.m_IsArray != 0)
    {
        if (node.m_Children.size() != 2)
            return malformed("an array node does not hold a count and one element");
        SInt32 count = 0;
        // Checked ahead of the read, so that data ending here is handled by the reporting choice
        // of this walk.
        if (position < m_BaseBytePosition || position + 4 > DataEnd())
            return outside(position, 4);
        if (!ReadValueAt(position, count))
            return false;
        position += 4;
        const TypeTree& element = node.m_Children.back();
        const bool fixedStride = HasFixedStride(element);
        const SInt64 minimumBytes = fixedStride ? std::max<SInt64>(element.m_ByteSize, 1) : 1;
        // The product is 64 bits wide, so a large count does not wrap. The check also bounds the
        // loop below, as each element is taken to need at least one byte.
        if (count < 0 || position + count * minimumBytes > DataEnd())
            return outside(position, count * minimumBytes);
        if (fixedStride)
            position += static_cast<SInt64>(count) * element.m_ByteSize;
        else
        {
            for (SInt32 i = 0; i < count; i++)
            {
                if (!WalkNode<kReport>(element, position, depth + 1))
                    return false;
            }
        }
    }
    else
    {
        for (const TypeTree& child : node.m_Children)
        {
            if (!WalkNode<kReport>(child, position, depth + 1))
                return false;
        }
    }
    // Rounds up to a multiple of 4 of the absolute position, not of the distance from the node's
    // start: 13 becomes 16, and 16 stays.
    if (node.m_MetaFlag & kAlignBytesFlag)
        position = (position + 3) & ~static_cast<SInt64>(3);
    if (HasFailed())
        return false;
    // Fixed sizes and padding were added unchecked, so the end is tested here. A position equal to
    // the end is fine: the last node stops there.
    return position <= DataEnd() || outside(position, 0);
}

// Both variants are instantiated here because the template's body is in this source file; callers
// in other files could not link otherwise.
template bool SafeBinaryRead::WalkNode<false>(const TypeTree&, SInt64&, int);
template bool SafeBinaryRead::WalkNode<true>(const TypeTree&, SInt64&, int);

bool SafeBinaryRead::ReadBulkAt(SInt64 position, void* destination, SInt64 size)
{
    if (HasFailed() || position < m_BaseBytePosition || position + size > DataEnd())
        return RejectRead(position, size);
    m_Cursor.SetPosition(position);
    m_Cursor.ReadBulk(destination, static_cast<size_t>(size));
    // The range was right, but the cursor can still have failed to deliver the bytes.
    return !m_Cursor.HasError();
}

// Returns false in every case, so that callers can return its result directly.
bool SafeBinaryRead::RejectRead(SInt64 position, SInt64 size)
{
    // The cursor words the report; only the first failure is reported.
    if (!HasFailed())
        m_Cursor.CheckRange(position, size);
    m_Failed = true;
    return false;
}

bool SafeBinaryRead::CheckCount(SInt64 count, SInt64 minimumBytes, SInt64 start)
{
    if (HasFailed())
        return false;
    // A count that fills the data exactly passes; a negative one is rejected.
    if (count >= 0 && start + count * minimumBytes <= DataEnd())
        return true;
    return RejectRead(start, count * minimumBytes);
}

void SafeBinaryRead::ReportMalformedTree(const char* reason)
{
    if (!HasFailed())
        ErrorString(std::string("The stored type tree of an object is malformed (") + reason +
                    "); the rest of the object keeps its values");
    // Set after the report, since the test above would otherwise suppress even the first message.
    m_Failed = true;
}
