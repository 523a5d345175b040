#pragma once
// Camera: target and current eye vectors (the current ones glide towards the
// targets), the perspective projection, the view matrices and the frame
// buffers the scene is rendered into and read back from. +Z is up.

#include <glm/glm.hpp>

#include <memory>

class FrameBufferObject;
class TexturedRectangle;

class Camera {
public:
    Camera();
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    virtual ~Camera();

    // Moves the current vectors towards the targets over lerpTimeMs and
    // recomputes the view and view-projection matrices.
    virtual void update(int frameMs);

    glm::ivec2 getViewportSize() const;
    void setViewportSize(const glm::ivec2& size);
    bool hasViewport() const { return sceneFbo != nullptr; }
    // Sets GL's viewport to the camera's frame buffers. The viewport belongs
    // to the GL context, which windows made one after the other share: each
    // draw into the camera's buffers sets it again.
    void applyViewport() const;
    void interpolateFrom(const Camera& other, int ms);
    // World (x, y) of the scene point under a window pixel (y downwards),
    // read back from the last frame's depth buffer.
    glm::vec2 screenToWorldPos(glm::ivec2 pixel);

    // The depth stored in the colour bytes of the depth-to-colour pass.
    static float decodeDepth(const unsigned char rgba[4]);
    // The projection glm::perspective gives for these parameters.
    static glm::mat4 perspective(float fovDegrees, float aspectRatio, float nearPlane, float farPlane);

    glm::mat4 projectionMatrix{1.0f};
    glm::mat4 viewMatrix{1.0f};
    glm::mat4 viewProjectionMatrix{1.0f};
    std::shared_ptr<FrameBufferObject> sceneFbo;
    float fov = 45.0f;
    float aspectRatio = 1.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    glm::vec3 targetPosition{0.0f, 0.0f, 0.0f};
    glm::vec3 targetDirection{1.0f, 0.0f, 0.0f};
    // Sets targetDirection to `direction` scaled to unit length (in single
    // precision, by the inverse of its length).
    void setTargetDirection(const glm::vec3& direction);
    glm::vec3 targetUpVector{0.0f, 0.0f, 1.0f};
    glm::vec3 currentPosition{0.0f, 0.0f, 0.0f};
    glm::vec3 currentDirection{1.0f, 0.0f, 0.0f};
    glm::vec3 currentUpVector{0.0f, 0.0f, 1.0f};
    int lerpTimeMs = 0;
    std::shared_ptr<FrameBufferObject> depthFbo;
    std::shared_ptr<TexturedRectangle> depthQuad;
    // Whether the depth of the last frame can be read back: from the moment
    // the camera gets its viewport (a window takes it) to the end of the run
    // of the window drawing through it.
    bool framesReadable = false;

private:
    void requireViewport(const char* operation) const;
};
