// Screen-space quad: position in normalised device coordinates, texture
// coordinates passed through.
layout(location = 0) in vec4 vertex;

out vec2 texCoords;

void main() {
    texCoords = vertex.zw;
    gl_Position = vec4(vertex.xy, 0.0, 1.0);
}
