/*
 * Calling-convention and export macros of the module boundary, kept in one
 * place so that every declaration of the boundary uses the same ones.
 *
 * MORVANE_CALL   the convention of QueryModule and of every entry point:
 *                C declarations whose arguments the caller removes (cdecl on
 *                32-bit x86 Windows, the platform's C convention elsewhere).
 *                An entry point that reads no arguments therefore tolerates
 *                whatever the host pushes.
 * MORVANE_EXPORT marks the one exported function. The module's build hides
 *                every other symbol (hidden visibility, a linker version
 *                script on ELF, a module-definition file on Windows).
 */
#ifndef MORVANE_ABI_ABI_MACROS_H
#define MORVANE_ABI_ABI_MACROS_H

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define MORVANE_CALL __cdecl
#else
#define MORVANE_CALL
#endif

#if defined(_WIN32)
#define MORVANE_EXPORT __declspec(dllexport)
#else
#define MORVANE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define MORVANE_EXTERN_C extern "C"
#else
#define MORVANE_EXTERN_C
#endif

#endif /* MORVANE_ABI_ABI_MACROS_H */
