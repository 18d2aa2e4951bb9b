#pragma once
// Each benchmark program names the benchmark (and optionally the counter)
// whose figure is its headline.
const char* HeadlineBenchmark();
const char* HeadlineCounter();
