// The kernel of the mistakes' examples: a buffer, a value and local memory.
__kernel void k(__global float* alpha, float beta, __local float* gamma)
{
    alpha[get_global_id(0)] += beta;
}
