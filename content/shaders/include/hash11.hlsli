// A hash of a number to 0..1, smooth nowhere: the seed of the 3D value noise and of anything
// that jumps from beat to beat.

float hash11(float n)
{
    n = frac(n * 0.1031);
    n *= n + 33.33;
    n *= n + n;
    return frac(n);
}
