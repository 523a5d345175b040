// Terrain mesh. The mesh carries no texture coordinates: they come from the
// grid position, one repeat of the texture per cell. originOffset moves the
// drawing only, so the textures stay on their cells.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;

uniform mat4 MVP;
uniform vec3 originOffset;

out vec3 vertexNormal;
out vec4 vertexColor;
out vec2 textureCoordinates;

void main() {
    gl_Position = MVP * vec4(position + originOffset, 1.0);
    vertexNormal = normal;
    vertexColor = color;
    textureCoordinates = position.xy;
}
