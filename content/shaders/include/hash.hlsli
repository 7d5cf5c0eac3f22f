// A hash of a 2D point to 0..1, smooth nowhere: the seed of the value noises and of anything
// scattered over a grid of cells.

float hash21(float2 p)
{
    p = frac(p * float2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return frac(p.x * p.y);
}
