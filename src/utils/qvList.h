#pragma once
// A growable list of pointers. The list never owns its items: freeing the list
// leaves every item alive, so callers free what they pushed.

#include <cstddef>

struct qvList {
    int capacity;
    int count;
    void** items;
};

/// Allocates a list with room for `capacity` items (16 when capacity < 1).
/// Returns null when memory is exhausted.
qvList* qvListNew(int capacity = 16);

/// Appends `item`, doubling the capacity when full. Returns 0, 14 for a null list,
/// or 2 when the array could not grow (the list keeps its old capacity and items).
int qvListPush(qvList* list, void* item);

/// Item at `index`, or null for an index outside 0..count-1 or a null list.
void* qvListGet(const qvList* list, int index);

/// Number of items; 0 for a null list.
int qvListCount(const qvList* list);

/// Frees the array and the list, never the items. Null is accepted.
void qvListFree(qvList* list);
