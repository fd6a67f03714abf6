/*
 * Keeps pointers in a calloc'd array that qvListPush doubles with realloc when it is full, so
 * count never exceeds capacity. Every accessor accepts a null list and returns a neutral value,
 * and qvListFree releases only the array and the list itself.
 */
#include "utils/qvList.h"

#include <cstdlib>

qvList* qvListNew(int capacity)
{
    if (capacity < 1) capacity = 16;
    // calloc zeroes count, so a new list starts empty.
    auto* list = static_cast<qvList*>(std::calloc(1, sizeof(qvList)));
    if (!list) return nullptr;
    list->items = static_cast<void**>(std::calloc(static_cast<size_t>(capacity), sizeof(void*)));
    if (!list->items) {
        std::free(list);
        return nullptr;
    }
    list->capacity = capacity;
    return list;
}

int qvListPush(qvList* list, void* item)
{
    if (!list) return 14;
    if (list->count == list->capacity) {
        // A list made with the default 16 grows to 32, then 64, and so on.
        const int grown = list->capacity * 2;
        void* moved = std::realloc(list->items, static_cast<size_t>(grown) * sizeof(void*));
        if (!moved) return 2; // the old array and capacity stay as they were
        list->items = static_cast<void**>(moved);
        list->capacity = grown;
    }
    list->items[list->count++] = item;
    return 0;
}

void* qvListGet(const qvList* list, int index)
{
    if (!list || index < 0 || index >= list->count) return nullptr;
    return list->items[index];
}

int qvListCount(const qvList* list) { return list ? list->count : 0; }

void qvListFree(qvList* list)
{
    if (!list) return;
    std::free(list->items);
    std::free(list);
}
