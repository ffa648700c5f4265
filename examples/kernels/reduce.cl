// Sums scale * in[i] over each work-group in local memory; one partial sum per group.
__kernel void scaled_group_sum(__global const float* in, __global float* partial,
                               __local float* scratch, const float scale)
{
    const size_t lid = get_local_id(0);
    scratch[lid] = scale * in[get_global_id(0)];
    barrier(CLK_LOCAL_MEM_FENCE);
    for (size_t s = get_local_size(0) / 2; s > 0; s /= 2) {
        if (lid < s)
            scratch[lid] += scratch[lid + s];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (lid == 0)
        partial[get_group_id(0)] = scratch[0];
}
