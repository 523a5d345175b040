// Terrain colour: the vertex colour (useColor 1) or the texture on unit 0,
// lit by a fixed sun. The lighting is relative to flat ground: a level cell
// shows its colour exactly, slopes facing the sun are brighter and slopes
// facing away darker, down to the ambient part. noNormal 1 turns the
// lighting off.
in vec3 vertexNormal;
in vec4 vertexColor;
in vec2 textureCoordinates;

uniform int useColor;
uniform int noNormal;
uniform sampler2D terrainTexture;

out vec4 fragmentColor;

const vec3 towardsSun = vec3(0.267261, 0.356348, 0.894427); // normalize(0.3, 0.4, 1.0)
const float ambient = 0.3;

void main() {
    vec4 base = useColor == 1 ? vertexColor : texture(terrainTexture, textureCoordinates);
    if (noNormal == 1) {
        fragmentColor = base;
        return;
    }
    float facing = max(dot(normalize(vertexNormal), towardsSun), 0.0) / towardsSun.z;
    float light = mix(ambient, 1.0, facing);
    fragmentColor = vec4(base.rgb * light, base.a);
}
