// The process-wide table of windows.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/posix/message_queue.h"
#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

struct Table {
  std::mutex mutex;
  // Ordered by handle value, which grows with every window made, so iteration
  // follows creation order.
  std::map<WindowId, Window> windows;
  // Even values above 64K, like real handles; never reused.
  WindowId nextId = 0x10000;
};

// Never destroyed: threads may still drop their windows while the process exits.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

TableLock::TableLock() { TheTable().mutex.lock(); }
TableLock::~TableLock() { TheTable().mutex.unlock(); }

Window* TableLock::Find(WindowId id) {
  if (id == 0) return nullptr;
  auto& windows = TheTable().windows;
  auto found = windows.find(id);
  return found == windows.end() ? nullptr : &found->second;
}

bool TableLock::InputEnabled(WindowId id) {
  for (Window* w = Find(id); w != nullptr; w = Find(w->parent)) {
    if (!w->enabled) return false;
    if (!w->IsChild()) return true;
  }
  return false;
}

bool TableLock::VisibleChain(WindowId id) {
  for (Window* w = Find(id); w != nullptr; w = Find(w->parent)) {
    if (!w->visible) return false;
    if (!w->IsChild()) return true;
  }
  return false;
}

bool TableLock::Within(WindowId id, WindowId root) {
  for (Window* w = Find(id); w != nullptr; w = w->IsChild() ? Find(w->parent) : nullptr) {
    if (w->id == root) return true;
  }
  return false;
}

std::vector<WindowId> TableLock::Subtree(WindowId root) {
  std::vector<WindowId> result;
  if (Find(root) == nullptr) return result;
  result.push_back(root);
  for (size_t i = 0; i < result.size(); ++i) {
    const Window* w = Find(result[i]);
    result.insert(result.end(), w->children.begin(), w->children.end());
  }
  return result;
}

std::vector<WindowId> TableLock::OwnedBy(WindowId owner) {
  std::vector<WindowId> result;
  for (auto& [id, w] : TheTable().windows) {
    if (w.parent == owner && !w.IsChild()) result.push_back(id);
  }
  return result;
}

std::vector<WindowId> TableLock::OfThread(std::thread::id thread) {
  std::vector<WindowId> result;
  for (auto& [id, w] : TheTable().windows) {
    if (w.thread == thread) result.push_back(id);
  }
  return result;
}

WindowId TableLock::NewestDialogOfThread(std::thread::id thread) {
  auto& windows = TheTable().windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const Window& w = it->second;
    if (w.kind == WindowKind::kDialog && w.thread == thread && !w.destroying) return w.id;
  }
  return 0;
}

WindowId TableLock::ChildWithId(WindowId dialog, int controlId) {
  const Window* d = Find(dialog);
  if (d == nullptr) return 0;
  for (WindowId child : d->children) {
    const Window* c = Find(child);
    if (c != nullptr && c->controlId == controlId) return child;
  }
  return 0;
}

WindowId TableLock::TopLevelOf(WindowId id) {
  Window* w = Find(id);
  while (w != nullptr && w->IsChild()) {
    Window* up = Find(w->parent);
    if (up == nullptr) break;
    w = up;
  }
  return w == nullptr ? 0 : w->id;
}

WindowId AddWindow(Window window) {
  window.thread = std::this_thread::get_id();
  window.queue = CallingThreadQueue();
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  const WindowId id = table.nextId;
  window.id = id;
  const WindowId parentId = window.IsChild() ? window.parent : 0;
  // Entered first, then linked to its parent, and taken out again when the link
  // cannot be made: a window that ran out of memory on the way in leaves
  // neither an entry nor a dangling control behind.
  const auto entered = table.windows.emplace(id, std::move(window)).first;
  if (parentId != 0) {
    auto parent = table.windows.find(parentId);
    if (parent != table.windows.end()) {
      try {
        parent->second.children.push_back(id);
      } catch (...) {
        table.windows.erase(entered);
        throw;
      }
    }
  }
  table.nextId += 2;
  return id;
}

void RemoveWindow(WindowId id) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto found = table.windows.find(id);
  if (found == table.windows.end()) return;
  if (found->second.IsChild()) {
    auto parent = table.windows.find(found->second.parent);
    if (parent != table.windows.end()) std::erase(parent->second.children, id);
  }
  table.windows.erase(found);
}

namespace {

// Erases the window's entry and, first, those of its controls; the entries'
// lists of controls are read, never changed, so nothing is allocated.
void ForgetLocked(std::map<WindowId, Window>& windows, WindowId id) noexcept {
  const auto found = windows.find(id);
  if (found == windows.end()) return;
  for (WindowId child : found->second.children) ForgetLocked(windows, child);
  windows.erase(found);
}

}  // namespace

void ForgetWindowTree(WindowId id) noexcept {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  const auto found = table.windows.find(id);
  if (found == table.windows.end()) return;
  if (found->second.IsChild()) {
    auto parent = table.windows.find(found->second.parent);
    if (parent != table.windows.end()) std::erase(parent->second.children, id);
  }
  ForgetLocked(table.windows, id);
}

bool OwnedByCallingThread(WindowId id) {
  TableLock lock;
  const Window* w = lock.Find(id);
  return w != nullptr && w->thread == std::this_thread::get_id();
}

}  // namespace rx::wm
