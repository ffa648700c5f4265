// One argument of each of three wave types: unsigned 16-bit, complex float32, float64.
__kernel void types(__global ushort* counts, __global float2* z, __global double* x)
{
    const size_t i = get_global_id(0);
    counts[i] += 1;
    z[i] = (float2)(z[i].x, 2.0f * z[i].x);
    x[i] = 0.5 * x[i];
}
