// Camera-facing unit sprites. Each unit is a quad whose corners are given as
// offsets in the model's y-z plane; MODEL turns that plane towards the camera
// and the unit's position is added afterwards.
layout(location = 0) in vec3 cornerOffset;
layout(location = 1) in vec3 unitPosition;
layout(location = 2) in vec2 texCoords;
layout(location = 3) in float layer;
layout(location = 4) in vec3 cellNormal;

uniform mat4 VP;
uniform mat4 MODEL;
uniform vec3 camPos;
uniform float elementNearPlane;

out vec3 spriteCoords;
out float light;
out float tooClose;

void main() {
    vec4 world = MODEL * vec4(cornerOffset, 1.0) + vec4(unitPosition, 0.0);
    gl_Position = VP * world;
    spriteCoords = vec3(texCoords, layer);
    // The ground's slope under the unit shades it a little, with the
    // terrain's sun and relative to level ground: on level ground the
    // sprite shows its colours exactly.
    vec3 n = length(cellNormal) > 0.0 ? normalize(cellNormal) : vec3(0.0, 0.0, 1.0);
    const vec3 towardsSun = vec3(0.267261, 0.356348, 0.894427);
    float facing = clamp(dot(n, towardsSun) / towardsSun.z, 0.0, 1.0);
    light = mix(0.7, 1.0, facing);
    // Units nearer to the eye than elementNearPlane are not drawn, so that a
    // camera passing through a crowd does not fill the screen with sprites.
    tooClose = distance(camPos, unitPosition) < elementNearPlane ? 1.0 : 0.0;
}
