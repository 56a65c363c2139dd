// A failure injector for the C++ heap of a test program: the program's own
// operator new and operator delete (every form), so that the library's
// containers, strings, window model and `new (std::nothrow)` tables meet a
// failed allocation at the nth call. Only the thread that armed it counts and
// fails; everything else, and that thread once disarmed, allocates as usual.
// Link heap_faults.cpp into a program to install it (it replaces the global
// operators for the whole process, the shared library's calls included).
#pragma once

namespace rxtest::heap {

// From now on the calling thread's nth operator new fails (counting from 1):
// the throwing forms throw std::bad_alloc, the nothrow forms return null. With
// `persistent` every later one fails too.
void Arm(unsigned n, bool persistent);
// Turns failing off on the calling thread; counting goes on until the next Arm.
void Disarm();
// Calls of operator new on the calling thread since the last Arm, failed ones
// included.
unsigned Calls();

}  // namespace rxtest::heap
