// m[i, j] = row[i] * col[j] over a two-dimensional range; rows vary fastest.
__kernel void outer_product(__global double* m, __global const double* row,
                            __global const double* col)
{
    const size_t i = get_global_id(0), j = get_global_id(1);
    m[i + get_global_size(0) * j] = row[i] * col[j];
}
