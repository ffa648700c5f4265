// Included by a kernel source as "kernels/twice.h": found from the current folder.
#define TWICE(x) (2.0f * (x))
