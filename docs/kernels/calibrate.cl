// calibrated[i] = gain * raw[i] + offset: raw is only read, calibrated only written.
__kernel void calibrate(__global const float* raw, __global float* calibrated,
                        const float gain, const float offset)
{
    const size_t i = get_global_id(0);
    calibrated[i] = gain * raw[i] + offset;
}
