#pragma once
// What the browser build's window layer offers the page's own code.

namespace lv {
// Forgets the queued messages, a pending quit and the key state of an earlier run, so a run
// started again from the page begins as the program does.
void resetWindowMessages();
}  // namespace lv
