// One parameter of each kind: in is only read, out only written, total read
// and written; gain is a float, scratch local memory for one work-group,
// weights a float4 passed by value.
__kernel void kinds(__global const float* in, __global float* out, __global float* total,
                    const float gain, __local float* scratch, const float4 weights)
{
    const size_t i = get_global_id(0);
    const size_t l = get_local_id(0);
    scratch[l] = gain * in[i];
    barrier(CLK_LOCAL_MEM_FENCE);
    out[i] = dot(weights, (float4)(scratch[l], 1.0f, 1.0f, 1.0f));
    total[i] += out[i];
}
