// The browser gives no native stack walk; log messages go without one.
#pragma once
static inline int backtrace(void**, int) { return 0; }
static inline char** backtrace_symbols(void* const*, int) { return nullptr; }
