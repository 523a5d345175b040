/*
 * Moves the camera's current vectors towards its targets and keeps the view matrices up to date.
 * The camera owns two frame buffers of the viewport's size: the scene is drawn into one.
 * screenToWorldPos turns the scene buffer's depth texture into colour bytes in the other buffer
 * and reads one pixel back. setViewportSize must come before any call that needs the buffers, and
 * requireViewport refuses those calls until then.
 */
#include "opengl/Camera.h"

#include "base/ScopeGuard.h"
#include "opengl/Program.h"
#include "opengl/ScreenRectangles.h"
#include "opengl/SharedProgram.h"
#include "opengl/Texture.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

Camera::Camera() = default;
Camera::Camera(const Camera& other) = default;
Camera& Camera::operator=(const Camera& other) = default;
Camera::~Camera() = default;

void Camera::update(int frameMs) {
    if (lerpTimeMs <= 0) {
        currentPosition = targetPosition;
        currentDirection = targetDirection;
        currentUpVector = targetUpVector;
    } else {
        const float f = static_cast<float>(frameMs);
        const float L = static_cast<float>(lerpTimeMs);
        // Each frame moves frameMs / lerpTimeMs of the remaining distance, then counts frameMs off
        // the time. For example, going from 0 towards 10 over 64 ms in 16 ms frames, the steps are
        // 2.5 each (10*16/64, then 7.5*16/48, and so on), reaching 10 as the time reaches 0.
        auto glide = [f, L](glm::vec3& current, const glm::vec3& target) {
            for (int i = 0; i < 3; ++i) {
                const float product = (target[i] - current[i]) * f;
                const float quotient = product / L;
                current[i] = quotient + current[i];
            }
        };
        glide(currentPosition, targetPosition);
        glide(currentDirection, targetDirection);
        glide(currentUpVector, targetUpVector);
        lerpTimeMs = std::max(lerpTimeMs - frameMs, 0);
    }
    viewMatrix = glm::lookAt(currentPosition, currentPosition + currentDirection, currentUpVector);
    viewProjectionMatrix = projectionMatrix * viewMatrix;
}

void Camera::requireViewport(const char* operation) const {
    if (!sceneFbo)
        throw std::runtime_error(std::string("Camera::") + operation +
                                 ": the camera has no viewport yet; give it a viewport size or set it as a "
                                 "window's camera first");
}

glm::ivec2 Camera::getViewportSize() const {
    requireViewport("getViewportSize");
    return sceneFbo->size;
}

glm::mat4 Camera::perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    // Half the field of view, scaled from degrees into the radians that tan takes.
    const float halfAngle = fovDegrees * 0.017453292f * 0.5f;
    const float h = static_cast<float>(std::tan(static_cast<double>(halfAngle)));
    glm::mat4 m(0.0f);
    m[0][0] = 1.0f / (aspect * h);
    m[1][1] = 1.0f / h;
    m[2][2] = -(zFar + zNear) / (zFar - zNear);
    // In glm's column-major layout this puts the negated eye z into w for the perspective divide.
    m[2][3] = -1.0f;
    m[3][2] = -(2.0f * zFar * zNear) / (zFar - zNear);
    return m;
}

void Camera::setViewportSize(const glm::ivec2& size) {
    requireEngineThread("Camera.getViewportSize =");
    if (size.x <= 0 || size.y <= 0)
        throw std::invalid_argument("A camera's viewport size must be positive, got (" + std::to_string(size.x) +
                                    ", " + std::to_string(size.y) + ")");
    // Frame buffers made with a GL context that is gone (the camera was made
    // before the last Context went) are made again in the present one. With
    // no context they stay: nothing can draw then.
    const bool stale = sceneFbo && engineState.glContext && (!sceneFbo->nameIsLive() || !depthFbo->nameIsLive());
    // The buffers are rebuilt only when there are none yet, the size changed or they are stale, so
    // setting the same size again keeps them and their contents.
    if (!sceneFbo || sceneFbo->size != size || stale) {
        // Refused before anything changes: GL cannot make buffers this large.
        FrameBufferObject::checkSize(size, "A camera's viewport");
        // All three objects are made into locals and stored only once all exist, so a throw leaves
        // the old buffers in place. The depth buffer holds colour bytes that the depth pass writes
        // depth into.
        auto scene = std::make_shared<FrameBufferObject>(size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        auto depth = std::make_shared<FrameBufferObject>(size, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
        // A quad at (-1, -1, 2, 2) that draws the scene buffer's depth texture.
        auto quad = std::make_shared<TexturedRectangle>(scene->depthTexture, glm::vec4(-1.0f, -1.0f, 2.0f, 2.0f));
        sceneFbo = std::move(scene);
        depthFbo = std::move(depth);
        depthQuad = std::move(quad);
    }
    glViewport(0, 0, size.x, size.y);
    framesReadable = true;
    aspectRatio = static_cast<float>(size.x) / static_cast<float>(size.y);
    projectionMatrix = perspective(fov, aspectRatio, nearPlane, farPlane);
    // Recomputes the view-projection with the new projection; with a frameMs of 0, no gliding step
    // moves anything.
    update(0);
}

void Camera::applyViewport() const {
    requireViewport("applyViewport");
    glViewport(0, 0, sceneFbo->size.x, sceneFbo->size.y);
}

void Camera::interpolateFrom(const Camera& other, int ms) {
    // Only the current vectors are copied and the targets stay this camera's own, so the next
    // updates glide from the other camera's view to them over ms.
    currentPosition = other.currentPosition;
    currentDirection = other.currentDirection;
    currentUpVector = other.currentUpVector;
    lerpTimeMs = ms;
}

float Camera::decodeDepth(const unsigned char rgba[4]) {
    const glm::vec4 bytes(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f);
    // Each byte weighs 256 times more than the one before it: (0, 0, 0, 255) decodes to 1.0 and
    // (0, 0, 255, 0) to 1/256.
    return glm::dot(bytes, glm::vec4(1.0f / 16777216.0f, 1.0f / 65536.0f, 1.0f / 256.0f, 1.0f));
}

glm::vec2 Camera::screenToWorldPos(glm::ivec2 pixel) {
    requireEngineThread("Camera.screenToWorldPos");
    requireViewport("screenToWorldPos");
    // The depth of the last frame is that of the window the camera draws for;
    // once that window's run has ended there is none to read.
    if (!framesReadable || !depthFbo->nameIsLive() || !sceneFbo->nameIsLive())
        throwWindowClosed();
    const int W = depthFbo->size.x;
    const int H = depthFbo->size.y;
    // GL rows count from the bottom; clamp into the buffer so that the top
    // row (pixel.y 0) and positions outside the window read a real pixel.
    // (In 64 bits: a script may pass any int.)
    const long long flipped = static_cast<long long>(H) - pixel.y;
    const int column = std::clamp(pixel.x, 0, W - 1);
    const int row = static_cast<int>(std::clamp(flipped, 0LL, static_cast<long long>(H - 1)));
    unsigned char rgba[4] = {0, 0, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, depthFbo->id);
    // Restores the default frame buffer if a step below throws; otherwise the line after the read
    // does it.
    auto unbind = ut::onFailure([] { glBindFramebuffer(GL_FRAMEBUFFER, 0); });
    applyViewport();
    // The buffer is cleared, then the depth texture is drawn into its colour, so the pixel read
    // back holds the depth as bytes.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Built once, on the first call.
    static SharedProgram depthToColor("2D_shaders/2D.vert", "2D_shaders/depthToColor.frag");
    depthQuad->draw(&depthToColor.get());
    glReadPixels(column, row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const float d = decodeDepth(rgba);
    const glm::vec3 world =
        glm::unProject(glm::vec3(static_cast<float>(pixel.x), static_cast<float>(flipped), d), glm::mat4(1.0f),
                       viewProjectionMatrix, glm::vec4(0.0f, 0.0f, static_cast<float>(W), static_cast<float>(H)));
    return glm::vec2(world.x, world.y);
}

void Camera::setTargetDirection(const glm::vec3& direction) {
    const float inverse =
        1.0f / std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    targetDirection = direction * inverse;
}
