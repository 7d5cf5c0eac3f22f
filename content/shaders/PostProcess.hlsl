// Post-process effects. Each entry reads the current frame (slot 0) and writes the next one,
// drawn as one full-screen quad: the texture coordinate arrives as (0, 0) at the top-left of
// the image and (1, 1) at the bottom-right, so sampling the source at it is an exact copy.
//
// Bindings
//   b0  EffectConstants (every single-pass effect), or the SampleKernel of DOFBlurPS
//   b2  FrameConstants: the scene number and the 32 music bands (band i in .x)
//   t0  the source frame; t1 the effect's texture: lens dirt (GlitchPS), film grain
//       (MPEGArtifactPS), the colour-grading table (ColorizePS), the half-size blur (DOFPS)
//   s0-s7  trilinear, clamped
//
// Everything here runs at full size once per application on a software rasteriser, so each
// effect keeps to a handful of texture reads per pixel.

cbuffer EffectConstants : register(b0)
{
    float bandLevel;   // band 9 of the music analysis, about 0..1
    float time;        // seconds
    float timeCycle;   // saw-tooth 0..500 every 10 seconds
    float one;         // 1.0
    float halfValue;   // 0.5
    float colorValue;  // Colorize only: the strength of the grade
    float2 effectPad;
};

cbuffer SampleKernel : register(b0)
{
    float4 sampleOffsets[16];  // texture-coordinate offsets in .xy
    float4 sampleWeights[16];
};

#include "frame_constants.hlsli"

Texture2D source : register(t0);
Texture2D effectTexture : register(t1);
SamplerState clampSampler : register(s0);

#include "quad.hlsli"

// ---- helpers -------------------------------------------------------------------------------

static const float3 kLumaWeights = float3(0.2126, 0.7152, 0.0722);

float luma(float3 c) { return dot(c, kLumaWeights); }

float4 tap(float2 uv) { return source.Sample(clampSampler, uv); }

// The size of the target in pixels (the quad's coordinate runs 0..1 across it).
float2 targetSize(float2 uv) { return 1.0 / max(abs(float2(ddx(uv.x), ddy(uv.y))), 1e-6); }

#include "hash11.hlsli"

float hash21(float2 p)
{
    float3 p3 = frac(float3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return frac((p3.x + p3.y) * p3.z);
}

float2 hash22(float2 p)
{
    float3 p3 = frac(float3(p.xyx) * float3(0.1031, 0.1030, 0.0973));
    p3 += dot(p3, p3.yzx + 33.33);
    return frac((p3.xx + p3.yz) * p3.zy);
}

// The music's low end (kick and bass), about 0..1.
float bass() { return saturate((bands[0].x + bands[1].x + bands[2].x) * 0.36); }

// Where the artefact effects (Glitch, MPEGArtifact) strike, 0..1: a short hit on the snare of
// each bar's second beat and a longer burst on its last beat, both decaying within the beat;
// between the hits the picture comes through clean. 128 beats a minute from time 0, bars of 4.
float artefactAccent()
{
    float beats = time * 2.1333333;
    float beatOfBar = fmod(floor(beats), 4.0);
    float inBeat = frac(beats);
    float snare = beatOfBar == 1.0 ? 1.0 - smoothstep(0.12, 0.3, inBeat) : 0.0;
    float lastBeat = beatOfBar == 3.0 ? 1.0 - smoothstep(0.45, 0.8, inBeat) : 0.0;
    return max(snare, lastBeat);
}

float vignette(float2 uv, float strength)
{
    float2 d = uv - 0.5;
    return saturate(1.0 - dot(d, d) * strength);
}

// ---- the plain copy (final blit) -----------------------------------------------------------

float4 PS(PSInput input) : SV_Target
{
    return tap(input.texcoord);
}

// ---- 4: Glitch -- torn scanline bands, displaced blocks, split channels, lens dirt ----------
// The tearing comes on the accents (artefactAccent); between them only a hair of channel split
// and the lens dirt remain.

float4 GlitchPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float slice = floor(time * 14.0);              // the glitch pattern changes 14 times a second
    float burst = step(0.55, hash11(slice * 1.7));  // every other slice or so tears hard
    float strength = artefactAccent() * (0.35 + 0.65 * max(burst, saturate(bandLevel * 1.5)));

    // Horizontal tears: rows of varying height shift sideways.
    float rows = lerp(12.0, 48.0, hash11(slice + 3.1));
    float row = floor(uv.y * rows);
    float tear = hash21(float2(row, slice));
    float shift = (tear > 1.0 - 0.3 * strength) ? (hash21(float2(row + 7.0, slice)) - 0.5) * 0.18 * strength : 0.0;

    // Blocks that jump to another place of the picture.
    float2 block = floor(uv * float2(16.0, 9.0));
    float2 blockRandom = hash22(block + slice * 0.37);
    float2 jump = (blockRandom.x > 1.0 - 0.08 * strength) ? (hash22(block + 11.0 + slice) - 0.5) * 0.3 : 0.0;

    float2 p = uv + float2(shift, 0.0) + jump;
    float split = 0.0015 + (0.0025 + 0.2 * abs(shift)) * strength;
    float3 c;
    c.r = tap(p + float2(split, 0.0)).r;
    c.g = tap(p).g;
    c.b = tap(p - float2(split, 0.0)).b;

    // Torn rows and jumped blocks lose colour depth.
    if (shift != 0.0 || jump.x != 0.0) c = floor(c * 6.0 + 0.5) / 6.0 * float3(1.05, 0.95, 1.1);

    // A thin bright line where a tear starts, now and then.
    float edge = frac(uv.y * rows);
    c += (shift != 0.0 && edge < 0.08) ? 0.35 * strength : 0.0;

    // Lens dirt lights up with the light of the picture around it.
    float light = luma(tap(float2(0.25, 0.3)).rgb + tap(float2(0.75, 0.3)).rgb + tap(float2(0.5, 0.7)).rgb +
                       tap(uv).rgb) * 0.25;
    float3 dirt = effectTexture.Sample(clampSampler, uv).rgb;
    c += dirt * (0.08 + light * 0.7) * (0.3 + 0.7 * strength);
    return float4(c, 1.0);
}

// ---- 5: Pixelate -- a mosaic of square cells with soft bevelled edges -----------------------

float4 PixelatePS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 size = targetSize(uv);
    // Cell size in pixels at 720 lines, growing on the beat.
    float cellPixels = lerp(12.0, 26.0, saturate(bandLevel * 1.2)) * size.y / 720.0;
    float2 cells = max(size / max(cellPixels, 2.0), 1.0);
    float2 cell = floor(uv * cells);
    float2 inCell = frac(uv * cells);
    float2 centre = (cell + 0.5) / cells;
    float2 quarter = 0.25 / cells;
    float3 c = (tap(centre + float2(-quarter.x, -quarter.y)).rgb + tap(centre + float2(quarter.x, -quarter.y)).rgb +
                tap(centre + float2(-quarter.x, quarter.y)).rgb + tap(centre + float2(quarter.x, quarter.y)).rgb) * 0.25;
    // Light from the top-left: the upper and left rims catch it, the others fall into shade.
    float2 rim = smoothstep(0.0, 0.12, inCell) * smoothstep(0.0, 0.12, 1.0 - inCell);
    float bevel = 1.0 + 0.18 * (step(inCell.x + inCell.y, 0.2) - step(1.8, inCell.x + inCell.y));
    c *= lerp(0.7, 1.0, rim.x * rim.y) * bevel;
    return float4(c, 1.0);
}

// ---- 1: ChromaticAberration -- colours fan out from the centre toward the edges -------------

float4 ChromaticAberrationPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 d = uv - 0.5;
    float amount = (0.012 + 0.02 * saturate(bandLevel)) * (0.3 + dot(d, d) * 4.0);
    // Six reads along the radius, each one a slice of the spectrum from red (outside) to blue.
    static const float3 kSpectrum[6] = {
        float3(1.0, 0.0, 0.0), float3(0.85, 0.35, 0.0), float3(0.15, 0.65, 0.0),
        float3(0.0, 0.65, 0.15), float3(0.0, 0.35, 0.85), float3(0.0, 0.0, 1.0)};
    float3 sum = 0.0;
    float3 weight = 0.0;
    [unroll] for (int i = 0; i < 6; ++i)
    {
        float t = i / 5.0 - 0.5;
        sum += tap(uv + d * amount * t * 2.0).rgb * kSpectrum[i];
        weight += kSpectrum[i];
    }
    float3 c = sum / weight;
    return float4(c * lerp(0.8, 1.0, vignette(uv, 1.6)), 1.0);
}

// ---- 2: Bokeh -- the picture out of focus, highlights opening into bright discs -------------

// A centre, an inner ring of 6 and an outer ring of 12 turned against it (unit radius).
static const float2 kBokehRing[18] = {
    float2(0.5, 0.0), float2(0.25, 0.4330127), float2(-0.25, 0.4330127),
    float2(-0.5, 0.0), float2(-0.25, -0.4330127), float2(0.25, -0.4330127),
    float2(0.9659258, 0.2588190), float2(0.7071068, 0.7071068), float2(0.2588190, 0.9659258),
    float2(-0.2588190, 0.9659258), float2(-0.7071068, 0.7071068), float2(-0.9659258, 0.2588190),
    float2(-0.9659258, -0.2588190), float2(-0.7071068, -0.7071068), float2(-0.2588190, -0.9659258),
    float2(0.2588190, -0.9659258), float2(0.7071068, -0.7071068), float2(0.9659258, -0.2588190)};

float4 BokehPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 size = targetSize(uv);
    float radius = (9.0 + 5.0 * saturate(bandLevel)) * size.y / 720.0;  // pixels at 720 lines
    float2 step_ = radius / size;
    float4 centre = tap(uv);
    float3 sum = centre.rgb;
    float total = 1.0;
    // The outer ring weighs more, so highlights get the bright rim of a real lens; bright
    // reads weigh far more than dark ones, so highlights open into discs.
    [unroll] for (int i = 0; i < 18; ++i)
    {
        float3 s = tap(uv + kBokehRing[i] * step_).rgb;
        float l = luma(s);
        float l2 = l * l;
        float w = (i >= 6 ? 1.3 : 1.0) * (1.0 + 12.0 * l2 * l2);
        sum += s * w;
        total += w;
    }
    float3 c = sum / total;
    return float4(c, centre.a);
}

// ---- 3: RGB -- the three channels pulled apart, with faint echoes ---------------------------

float4 RGBPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float angle = time * 0.7;
    float amount = 0.006 + 0.018 * saturate(bandLevel) + 0.004 * sin(time * 3.1);
    float2 dr = float2(cos(angle), sin(angle)) * amount;
    float2 db = float2(cos(angle + 2.0944), sin(angle + 2.0944)) * amount;
    float2 dg = float2(cos(angle + 4.1888), sin(angle + 4.1888)) * amount * 0.5;
    float3 c;
    c.r = tap(uv + dr).r * 0.8 + tap(uv + dr * 2.5).r * 0.2;
    c.g = tap(uv + dg).g;
    c.b = tap(uv + db).b * 0.8 + tap(uv + db * 2.5).b * 0.2;
    return float4(c, 1.0);
}

// ---- 15: Grayscale ---------------------------------------------------------------------------

float4 GrayscalePS(PSInput input) : SV_Target
{
    float4 c = tap(input.texcoord);
    float l = luma(c.rgb);
    // A gentle S-curve so the grey picture keeps its punch.
    float curved = l / (l + 0.08) * 1.08;
    l = lerp(l, curved, saturate(1.0 - l));
    return float4(l, l, l, c.a);
}

// ---- 16: Colorize -- colour grading through the look-up table -------------------------------

// The table: 16 slices of 16 x 16 side by side; blue picks the slice, red runs to the right,
// green downward.
float3 applyLut(float3 c)
{
    c = saturate(c);
    float slice = c.b * 15.0;
    float s0 = floor(slice);
    float s1 = min(s0 + 1.0, 15.0);
    float2 uv = float2((c.r * 15.0 + 0.5) / 256.0, (c.g * 15.0 + 0.5) / 16.0);
    float3 a = effectTexture.Sample(clampSampler, uv + float2(s0 / 16.0, 0.0)).rgb;
    float3 b = effectTexture.Sample(clampSampler, uv + float2(s1 / 16.0, 0.0)).rgb;
    return lerp(a, b, slice - s0);
}

float4 ColorizePS(PSInput input) : SV_Target
{
    float4 c = tap(input.texcoord);
    // Without its table (an empty slot reads black) the grade leaves the colours as they are.
    float3 white = effectTexture.Sample(clampSampler, float2(255.5 / 256.0, 15.5 / 16.0)).rgb;
    bool haveTable = dot(white, 1.0) > 0.0;
    float3 graded = haveTable ? applyLut(c.rgb) : saturate(c.rgb);
    // Highlights above 1 keep their excess; the colour value scales the graded picture.
    graded += max(c.rgb - 1.0, 0.0);
    return float4(graded * colorValue, c.a);
}

// ---- 10 and DOF's half-size pass: the 13-tap diamond kernel ---------------------------------

float4 DOFBlurPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float4 sum = 0.0;
    [unroll] for (int i = 0; i < 13; ++i)
        sum += tap(uv + sampleOffsets[i].xy) * sampleWeights[i];
    return sum;
}

// ---- 6: DOF -- a sharp centre; the half-size blur takes over toward the edges ---------------

float4 DOFPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float4 sharp = tap(uv);
    // The blurred image, widened by four more reads around it.
    float2 spread = 2.0 / targetSize(uv) * 2.0;
    float3 blurred = effectTexture.Sample(clampSampler, uv).rgb * 0.4;
    blurred += effectTexture.Sample(clampSampler, uv + float2(spread.x, spread.y)).rgb * 0.15;
    blurred += effectTexture.Sample(clampSampler, uv + float2(-spread.x, spread.y)).rgb * 0.15;
    blurred += effectTexture.Sample(clampSampler, uv + float2(spread.x, -spread.y)).rgb * 0.15;
    blurred += effectTexture.Sample(clampSampler, uv + float2(-spread.x, -spread.y)).rgb * 0.15;
    // The focus: an ellipse around the middle of the frame, breathing with the music.
    float2 d = (uv - float2(0.5, 0.48)) * float2(1.7777778, 1.0);
    float focus = 0.22 + 0.06 * saturate(bandLevel);
    float defocus = smoothstep(focus, focus + 0.35, length(d));
    // Out-of-focus highlights glow a little.
    blurred *= 1.0 + 0.15 * defocus;
    return float4(lerp(sharp.rgb, blurred, defocus), sharp.a);
}

// ---- 7: MPEGArtifact -- macroblocks: smeared motion, coarse colour, ringing ----------------
// The stream breaks up on the accents (artefactAccent); between them the picture is clean.

float4 MPEGArtifactPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 size = targetSize(uv);
    float hit = artefactAccent();
    float3 clean = tap(uv).rgb;
    if (hit <= 0.0) return float4(clean, 1.0);
    float2 blocks = max(floor(size / (16.0 * size.y / 720.0)), 1.0);  // 16-pixel macroblocks at 720 lines
    float2 block = floor(uv * blocks);
    float2 inBlock = frac(uv * blocks);
    float frame = floor(time * 8.0);  // the "stream" decodes 8 pictures a second
    // One grain texel per block and picture steers the block's fate.
    float2 grainUv = frac((block + 0.5) / 64.0 + float2(frame * 0.137, frame * 0.291));
    float4 fate = effectTexture.Sample(clampSampler, grainUv);
    float damage = hit * saturate(0.55 + 0.5 * saturate(bandLevel) + (fate.a - 0.5) * 2.0);

    // Motion vectors gone wrong: a block shows a stale piece of the picture from nearby.
    float2 motion = (fate.rg - 0.5) * 6.0 / blocks;
    bool stale = fate.b > 0.78 - 0.2 * damage;
    float2 p = stale ? uv + motion : uv;

    // Chroma from the block's centre (4:2:0 taken to the extreme), luma from the pixel,
    // both quantised hard.
    float3 pixel = tap(p).rgb;
    float3 centre = tap((block + 0.5) / blocks + (stale ? motion : 0.0)).rgb;
    float y = luma(pixel);
    float yBlock = luma(centre);
    float steps = lerp(24.0, 5.0, damage);
    y = lerp(yBlock, y, 0.55);
    y = floor(y * steps + 0.5) / steps;
    float3 chroma = centre - yBlock;
    chroma = floor(chroma * 8.0 + 0.5) / 8.0;
    float3 c = max(y + chroma, 0.0);

    // Ringing: a faint cosine pattern inside damaged blocks, and visible block seams.
    float2 basis = cos(inBlock * 3.1415927 * floor(1.0 + fate.gr * 4.0));
    c += (basis.x * basis.y) * 0.06 * damage * (0.3 + y);
    float seam = max(step(inBlock.x, 1.5 / 16.0), step(inBlock.y, 1.5 / 16.0));
    c *= 1.0 - seam * 0.12 * damage;
    // Mosquito noise from the grain.
    float grain = effectTexture.Sample(clampSampler, frac(uv * size / 512.0 + frame * 0.21)).r - 0.5;
    c += grain * 0.12 * damage;
    // As the hit dies away the stream heals back into the clean picture.
    return float4(lerp(clean, c, saturate(hit * 3.0)), 1.0);
}

// ---- 8: LensDistort -- a wide lens: barrel distortion, coloured fringes, dark corners -------

float4 LensDistortPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 d = (uv - 0.5) * float2(1.7777778, 1.0);
    float r2 = dot(d, d);
    float k = 0.28 + 0.12 * saturate(bandLevel);
    // Scaled so the corners stay inside the picture.
    float cornerR2 = 1.7777778 * 1.7777778 * 0.25 + 0.25;
    float scale = 1.0 / (1.0 + k * cornerR2);
    float3 c;
    c.r = tap(0.5 + (uv - 0.5) * (1.0 + k * r2 * 1.03) * scale).r;
    c.g = tap(0.5 + (uv - 0.5) * (1.0 + k * r2) * scale).g;
    c.b = tap(0.5 + (uv - 0.5) * (1.0 + k * r2 * 0.97) * scale).b;
    c *= lerp(0.45, 1.0, saturate(1.0 - r2 * 0.55));
    return float4(c, 1.0);
}

// ---- 9: Kaleidoscope -- the picture folded into turning mirrored wedges ---------------------

float4 KaleidoscopePS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 p = (uv - 0.5) * float2(1.7777778, 1.0);
    float r = length(p);
    float angle = atan2(p.y, p.x) + time * 0.25;
    const float segments = 8.0;
    float wedge = 6.2831853 / segments;
    angle = abs(fmod(abs(angle), wedge) - wedge * 0.5);  // fold and mirror
    // Zoom breathing with the music; the wedge is sampled from the middle of the picture.
    float zoom = 0.9 - 0.15 * saturate(bandLevel);
    float2 q = float2(cos(angle), sin(angle)) * r * zoom;
    float2 sampleUv = 0.5 + q * float2(0.5625, 1.0);
    // Mirror back inside the picture rather than smearing its edge.
    sampleUv = 1.0 - abs(1.0 - abs(sampleUv) % 2.0);
    float3 c = tap(sampleUv).rgb;
    // The seams between wedges catch a little light.
    c *= 1.0 + 0.25 * smoothstep(0.03, 0.0, angle) * saturate(r * 3.0);
    return float4(c * lerp(0.7, 1.0, vignette(uv, 1.2)), 1.0);
}

// ---- Bloom's hexagonal blur (quarter size): each highlight becomes a hexagon ----------------

float4 HexablurPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 texel = 1.0 / targetSize(uv);
    float3 sum = 0.0;
    float total = 0.0;
    // The 37 points of a hexagonal lattice within three steps of the centre (axial
    // coordinates q, r with |q|, |r|, |q + r| <= 3), two texels apart, pointy side up; the rim
    // counts a little more.
    [unroll] for (int q = -3; q <= 3; ++q)
    {
        [unroll] for (int r = -3; r <= 3; ++r)
        {
            int s = -q - r;
            if (abs(s) <= 3)
            {
                float2 offset = float2(q + r * 0.5, r * 0.8660254) * 2.0;
                float w = max(max(abs(q), abs(r)), abs(s)) == 3 ? 1.5 : 1.0;
                sum += tap(uv + offset * texel).rgb * w;
                total += w;
            }
        }
    }
    return float4(sum / total, 1.0);
}

// ---- 12: FakeDOF -- tilt-shift: a sharp band across the frame, blur above and below -------

// Golden-angle spiral of 12 points filling the unit disc evenly.
static const float2 kSpiral12[12] = {
    float2(-0.2129, 0.1950), float2(0.0357, -0.4067), float2(0.3042, 0.3968),
    float2(-0.5685, -0.1006), float2(0.5446, -0.3465), float2(-0.1836, 0.6829),
    float2(-0.3520, -0.6778), float2(0.7670, 0.2801), float2(-0.8005, 0.3304),
    float2(0.3869, -0.8268), float2(0.2865, 0.9135), float2(-0.8652, -0.5014)};

float4 Kv_Dof_PS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 size = targetSize(uv);
    float focusLine = 0.5 + 0.12 * sin(time * 0.35);
    float coc = smoothstep(0.06, 0.42, abs(uv.y - focusLine));  // 0 in focus .. 1 fully blurred
    float radius = coc * 16.0 * size.y / 720.0;
    float2 pixel = 1.0 / size;
    float4 centre = tap(uv);
    float3 sum = centre.rgb;
    float total = 1.0;
    // Twelve reads on a golden-angle spiral, scaled by the circle of confusion.
    [unroll] for (int i = 0; i < 12; ++i)
    {
        float3 s = tap(uv + kSpiral12[i] * radius * pixel).rgb;
        float w = 1.0 + 4.0 * luma(s) * coc;
        sum += s * w;
        total += w;
    }
    float3 c = sum / total;
    // The miniature look: the focused band a little richer in colour.
    float l = luma(c);
    c = lerp(l, c, 1.0 + 0.25 * (1.0 - coc));
    return float4(max(c, 0.0), centre.a);
}

// ---- 13: VHS -- tape: wobbling lines, smeared colour, a rolling tracking band, noise ------

float4 VHSPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float2 size = targetSize(uv);
    float line_ = floor(uv.y * size.y);
    // Lines wobble sideways; the tracking band rolls slowly down the picture and tears more.
    float band = frac(time * 0.11);
    float inBand = smoothstep(0.05, 0.0, abs(uv.y - band));
    float wobble = (hash21(float2(line_, floor(time * 30.0))) - 0.5) * (0.0015 + 0.02 * inBand);
    wobble += sin(uv.y * 40.0 + time * 6.0) * 0.0008;
    // Head-switching noise in the bottom lines.
    float bottom = smoothstep(0.975, 1.0, uv.y);
    wobble += bottom * 0.03 * sin(time * 50.0 + uv.y * 300.0);
    float2 p = float2(uv.x + wobble, uv.y);

    // Luma soft over three pixels; chroma smeared to the right over a wider span.
    float px = 1.0 / size.x;
    float3 a = tap(p - float2(px, 0.0)).rgb;
    float3 b = tap(p).rgb;
    float3 c3 = tap(p + float2(px, 0.0)).rgb;
    float3 d = tap(p - float2(px * 4.0, 0.0)).rgb;
    float3 e = tap(p - float2(px * 8.0, 0.0)).rgb;
    float y = luma(a) * 0.25 + luma(b) * 0.5 + luma(c3) * 0.25;
    float3 chromaSource = (b + d + e) / 3.0;
    float3 chroma = chromaSource - luma(chromaSource);
    float3 c = y + chroma * 0.8;
    // Tape colour: lifted blacks, a touch of magenta and a weak blue.
    c = c * float3(1.02, 0.96, 0.92) + float3(0.03, 0.015, 0.04);
    // Noise: speckles in the tracking band, fine snow everywhere, scanlines.
    float n = hash21(float2(floor(uv.x * size.x * 0.5), line_) + frac(time * 7.3) * 91.0);
    c += (n > 1.0 - 0.08 * inBand - 0.002) ? 0.6 : 0.0;
    c += (n - 0.5) * 0.05;
    c += inBand * 0.1;
    c *= 0.9 + 0.1 * (line_ % 2.0);
    return float4(c * lerp(0.75, 1.0, vignette(uv, 1.5)), 1.0);
}

// ---- 14: FilmGrain -- fine animated grain, strongest in the mid-tones -----------------------

float4 FilmGrainPS(PSInput input) : SV_Target
{
    float2 uv = input.texcoord;
    float4 c = tap(uv);
    float2 pixel = floor(uv * targetSize(uv));
    float frame = floor(time * 24.0);
    // Two hashes per pixel and frame, summed for a softer, rounder distribution.
    float n = hash21(pixel + frac(frame * 0.0137) * 1000.0) + hash21(pixel.yx + frac(frame * 0.0291) * 1000.0) - 1.0;
    float l = luma(c.rgb);
    float amount = 0.05 * (0.35 + 4.0 * l * (1.0 - saturate(l)));
    float3 graded = c.rgb + n * amount;
    // A gate weave of light: the frame's exposure flickers by a hair.
    graded *= 1.0 + (hash11(frame) - 0.5) * 0.02;
    return float4(max(graded, 0.0), c.a);
}
