/*
 * Checks qvList growth, item order, the default capacity, and how it handles null lists and
 * out-of-range indexes.
 */
#include "utils/qvList.h"

#include <gtest/gtest.h>

TEST(QvList, GrowsByDoublingAndKeepsOrder)
{
    qvList* list = qvListNew(2);
    ASSERT_NE(list, nullptr);
    int values[5] = {1, 2, 3, 4, 5};
    for (int& v : values) ASSERT_EQ(qvListPush(list, &v), 0);
    EXPECT_EQ(list->count, 5);
    // Capacity doubles only when the list is full: 2 becomes 4 at the third push and 8 at the
    // fifth.
    EXPECT_EQ(list->capacity, 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(qvListGet(list, i), &values[i]);
    qvListFree(list); // items are the caller's: nothing of `values` is freed
}

TEST(QvList, OutOfRangeAndNullAreHarmless)
{
    qvList* list = qvListNew(0);
    EXPECT_EQ(list->capacity, 16);
    EXPECT_EQ(qvListGet(list, 0), nullptr);
    EXPECT_EQ(qvListGet(list, -1), nullptr);
    EXPECT_EQ(qvListGet(nullptr, 0), nullptr);
    EXPECT_EQ(qvListPush(nullptr, nullptr), 14);
    qvListFree(list);
    qvListFree(nullptr);
}
