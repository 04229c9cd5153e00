#pragma once

#include <functional>

// A call stack of the tree view's own, for the one recursion over the tree's depth that the program
// cannot replace: QTreeView lays out each open level by a call of its own (QTreeViewPrivate::layout,
// private to Qt, some 300 bytes a level), so a chain of open nodes a few ten thousand deep would
// overflow the thread's stack (8 MB usually, 1 MB under a tight ulimit or in a small thread). Nothing
// else in the program recurses over the depth: the models walk with loops.
//
// The work runs on that stack inside the calling thread and returns before run() does: no other code
// runs there, and exceptions reach the caller. Debuggers show the work's frames above those of run();
// AddressSanitizer is told of each switch, so its reports and its fake stacks stay correct.
class CodeTreeStack
{
public:
    // Runs work on this thread's tree stack; directly when already there (an event loop nested in
    // the work), or when no stack could be reserved.
    static void run(const std::function<void()>& work);
    // Whether the calling code is running on the tree stack.
    static bool active();
};
