// PtrList: order, distinctness, the refused requests and the exact-size
// memory block.
#include "core/PtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs PtrList through adding, moving, removing and indexed reads, using the addresses of these
// four ints as items; their values are not read. Most tests build the list x, y, z with Fill, make
// one request, then compare its result and the whole order, which Items copies out. Where the
// memory matters, ExpectExactBlock checks the block behind the list as well.
int x, y, z, w;

std::vector<const void*> Items(const PtrList& list)
{
    std::vector<const void*> items;
    for (int32_t i = 0; i < list.Count; ++i)
        items.push_back(list.Item(i));
    return items;
}

// The block holds exactly Count pointers; an empty one is not locked.
void ExpectExactBlock(const PtrList& list)
{
    // Three items must give 12 bytes with 4-byte pointers or 24 with 8-byte ones, so spare
    // capacity fails here.
    EXPECT_EQ(GlobalSize(list.Handle), static_cast<SIZE_T>(list.Count) * sizeof(void*));
    // Comparing the two conditions checks both directions: a null Items with a nonzero Count
    // fails, and so does a non-null Items with Count 0.
    EXPECT_EQ(list.Items == nullptr, list.Count == 0);
}

void Fill(PtrList& list)
{
    list.Add(&x, -1);
    list.Add(&y, -1);
    list.Add(&z, -1);
}

TEST(PtrList, StartsEmptyAndUnchanged)
{
    PtrList list;
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Changed, 0);
    EXPECT_EQ(list.IndexOf(&x), -1);
    EXPECT_EQ(list.Item(0), nullptr);
    ExpectExactBlock(list);
}

TEST(PtrList, AddPlacesTheNewItemAtItsPosition)
{
    struct Row {
        const char* name;
        int32_t position;
        std::vector<const void*> expected;
    };
    // The list holds three items before the call, so position 3 is the end itself; negative
    // positions and those above 3 append too.
    const Row rows[] = {
        {"first", 0, {&w, &x, &y, &z}},
        {"middle", 1, {&x, &w, &y, &z}},
        {"new last index", 3, {&x, &y, &z, &w}},
        {"negative", -1, {&x, &y, &z, &w}},
        {"past the end", 4, {&x, &y, &z, &w}},
        {"far past the end", 1000, {&x, &y, &z, &w}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtrList list;
        Fill(list);
        EXPECT_EQ(list.Add(&w, row.position), 1);
        EXPECT_EQ(Items(list), row.expected);
        ExpectExactBlock(list);
    }
}

TEST(PtrList, AddOfAPresentPointerChangesNothing)
{
    PtrList list;
    list.Add(&x, -1);
    list.Add(&y, -1);
    list.Changed = 0;  // to see that the refused Add leaves the mark alone
    // Position 1 is valid and differs from x's index 0, so this also shows that a refused Add does
    // not move the item.
    EXPECT_EQ(list.Add(&x, 1), -1);
    EXPECT_EQ(Items(list), (std::vector<const void*>{&x, &y}));
    EXPECT_EQ(list.Changed, 0);
    ExpectExactBlock(list);
}

TEST(PtrList, ItemsAreComparedByPointerValueOnly)
{
    int a = 7, b = 7;
    PtrList list;
    EXPECT_EQ(list.Add(&a, -1), 1);
    EXPECT_EQ(list.Add(&b, -1), 1);
    EXPECT_EQ(list.IndexOf(&b), 1);
    EXPECT_EQ(list.Add(nullptr, 0), 1);  // null is a pointer like any other
    // Item(0) would return null here just as it does for a bad index, so IndexOf is what proves
    // the null was stored.
    EXPECT_EQ(list.IndexOf(nullptr), 0);
}

TEST(PtrList, MoveShiftsTheItemsBetween)
{
    struct Row {
        const char* name;
        int32_t from, to;
        int32_t result;
        std::vector<const void*> expected;
    };
    // The target is the item's final index and the others keep their order: moving 0 to 2 gives y,
    // z, x, where a swap would give z, y, x.
    const Row rows[] = {
        {"first to last", 0, 2, 1, {&y, &z, &x}},
        {"last to first", 2, 0, 1, {&z, &x, &y}},
        {"neighbours", 1, 2, 1, {&x, &z, &y}},
        {"same index", 1, 1, -1, {&x, &y, &z}},
        {"negative from", -1, 0, -1, {&x, &y, &z}},
        {"negative to", 0, -1, -1, {&x, &y, &z}},
        {"from past the end", 3, 0, -1, {&x, &y, &z}},
        {"to past the end", 0, 3, -1, {&x, &y, &z}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtrList list;
        Fill(list);
        // Cleared after Fill so that a mark seen below can only come from Move.
        list.Changed = 0;
        EXPECT_EQ(list.Move(row.from, row.to), row.result);
        EXPECT_EQ(Items(list), row.expected);
        EXPECT_EQ(list.Changed, row.result == 1 ? 1 : 0);
    }
}

TEST(PtrList, RemoveClosesTheGap)
{
    PtrList list;
    Fill(list);
    EXPECT_EQ(list.Remove(&y), 1);
    EXPECT_EQ(Items(list), (std::vector<const void*>{&x, &z}));
    ExpectExactBlock(list);
    EXPECT_EQ(list.Remove(&w), -1);
    EXPECT_EQ(list.Count, 2);
    EXPECT_EQ(list.Remove(&x), 1);
    // The last item goes too, but an empty block locks to null: -1.
    EXPECT_EQ(list.Remove(&z), -1);
    // The -1 above is also the answer for an absent pointer, so Count is what shows that z went.
    EXPECT_EQ(list.Count, 0);
    ExpectExactBlock(list);
    EXPECT_EQ(list.Remove(&z), -1);
    EXPECT_EQ(list.Remove(nullptr), -1);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Add(&w, -1), 1);  // usable again after emptying
    EXPECT_EQ(Items(list), (std::vector<const void*>{&w}));
}

TEST(PtrList, ItemOutsideTheListIsNull)
{
    PtrList list;
    Fill(list);
    EXPECT_EQ(list.Item(-1), nullptr);
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(2), &z);
}

// The walker's use: push with position -1, pop with Remove(Item(Count - 1)).
TEST(PtrList, WorksAsAStack)
{
    char names[] = "root\0a\0b\0c";
    PtrList stack;
    stack.Add(names, -1);
    for (int round = 0; round < 200; ++round) {
        // Offsets 5, 7 and 9 are the starts of "a", "b" and "c" inside names, three distinct
        // pointers into one buffer.
        for (int i = 0; i < 3; ++i)
            stack.Add(names + 5 + 2 * i, -1);
        EXPECT_EQ(stack.Count, 4);
        // Count is read again for each pop, so the indices are 3, 2, 1 and the root pointer at 0
        // stays.
        for (int i = 0; i < 3; ++i)
            stack.Remove(stack.Item(stack.Count - 1));
    }
    EXPECT_EQ(Items(stack), (std::vector<const void*>{names}));
    // Still 1 after 601 adds and 600 removals: Changed is a mark, not a counter.
    EXPECT_EQ(stack.Changed, 1);
    ExpectExactBlock(stack);
}

}  // namespace
