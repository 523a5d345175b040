// The texture bound to unit 0, as it is.
in vec2 texCoords;

uniform sampler2D image;

out vec4 color;

void main() {
    color = texture(image, texCoords);
}
