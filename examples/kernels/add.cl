// Adds b to a, element by element, in place.
__kernel void add(__global float* a, __global const float* b)
{
    const size_t i = get_global_id(0);
    a[i] += b[i];
}
