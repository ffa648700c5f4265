// Does not build: the semicolon after the declaration is missing.
__kernel void broken(__global float* a)
{
    float x = a[0]
    a[0] = x;
}
