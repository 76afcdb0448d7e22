// The C++ runtime's ways out, for the page's WebAssembly files, without
// standard error.
//
// The page gives a WebAssembly file no imports, so nothing in it may call
// the WASI system interface. From LLVM 15 on, libc++ ends a program whose
// check fails (or that throws where exceptions are off, as here) through
// std::__libcpp_verbose_abort, and its operator new ends through an
// internal abort_message when memory runs out: both print a message on
// standard error first, which brings the C library's stdio into the file,
// and with it imports of fd_write, fd_seek and fd_close. The library lets a
// program define both itself (the allocation functions are replaceable in
// any C++ program): these end at once, as abort() does after the message,
// which a page has nowhere to show. LLVM 14 calls abort() directly; the
// definitions below are then the library's own behaviour.
//
// The C++ ABI library's own checks end through its abort_message, which
// prints on standard error too. Debian's LLVM 19 builds it with those
// checks on, among them in the type information functions that every
// class with virtual functions reaches through its vtable; defined here,
// abort_message ends at once, and the library's printing version is not
// linked in.
#include <cstddef>
#include <cstdlib>
#include <new>

#if __has_include(<__verbose_abort>)
#include <__verbose_abort>

_LIBCPP_BEGIN_NAMESPACE_STD
void __libcpp_verbose_abort(const char* /*format*/, ...) {
    std::abort();
}
_LIBCPP_END_NAMESPACE_STD
#endif

extern "C" [[noreturn]] void abort_message(const char* /*format*/, ...) {
    std::abort();
}

namespace {

void* Allocate(std::size_t size) {
    // A zero-size request must still give a distinct pointer.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        std::abort();
    }
    return memory;
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
