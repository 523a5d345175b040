// Sprite texels come in three kinds:
//   alpha 255: a palette colour, drawn as it is (on level ground);
//   alpha 0 with red > 0: a player-colour texel, red = its byte - 1: the
//     shades 1 (darkest) to 8 (the player colour itself) of the player's
//     ramp;
//   alpha 100: a shadow texel, drawn as translucent dark.
// Texels of alpha 0 and red 0 are transparent. The first pass
// (onlyOpaqueParts 1) draws the opaque kinds with depth, the second
// (onlyOpaqueParts 0, blended) the shadows.
in vec3 spriteCoords;
in float light;
in float tooClose;

uniform sampler2DArray sprites;
uniform int onlyOpaqueParts;

out vec4 color;

const vec3 playerColor = vec3(0.16, 0.36, 0.95);

void main() {
    if (tooClose > 0.5)
        discard;
    ivec3 size = textureSize(sprites, 0);
    // Exact texels (no filtering), so that the special alpha values survive.
    ivec2 texel = clamp(ivec2(floor(spriteCoords.xy * vec2(size.xy))), ivec2(0), size.xy - 1);
    vec4 t = texelFetch(sprites, ivec3(texel, int(spriteCoords.z + 0.5)), 0);
    int alpha = int(t.a * 255.0 + 0.5);
    int red = int(t.r * 255.0 + 0.5);

    bool opaque = alpha == 255;
    bool player = alpha == 0 && red > 0;
    bool shadow = alpha == 100;

    if (onlyOpaqueParts == 1) {
        if (opaque) {
            color = vec4(t.rgb * light, 1.0);
        } else if (player) {
            float shade = mix(0.45, 1.0, clamp(float(red - 1) / 7.0, 0.0, 1.0));
            color = vec4(playerColor * shade * light, 1.0);
        } else {
            discard;
        }
    } else {
        if (!shadow)
            discard;
        color = vec4(0.0, 0.0, 0.0, 0.45);
    }
}
