// Writes the depth found in the depth texture on unit 0 as four bytes, most
// significant part in alpha:
//   d = A/255 + B/255 * 2^-8 + G/255 * 2^-16 + R/255 * 2^-24
// Each output channel is a whole number of 255ths, so the 8-bit colour
// buffer stores it exactly.
in vec2 texCoords;

uniform sampler2D depthTexture;

out vec4 color;

void main() {
    float d = clamp(texture(depthTexture, texCoords).r, 0.0, 1.0);
    float v = d * 255.0;
    float a = floor(v);
    float rest = (v - a) * 256.0;
    float b = floor(rest);
    rest = (rest - b) * 256.0;
    float g = floor(rest);
    rest = (rest - g) * 256.0;
    float r = min(floor(rest + 0.5), 255.0);
    color = vec4(r, g, b, a) / 255.0;
}
