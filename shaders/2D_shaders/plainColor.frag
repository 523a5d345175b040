// One colour for everything drawn; the caller blends.
uniform vec4 color;

out vec4 fragColor;

void main() {
    fragColor = color;
}
