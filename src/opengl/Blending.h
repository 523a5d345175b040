#pragma once
// Alpha blending around the draws that need it: the constructor switches
// GL_BLEND on with (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), the destructor
// switches it off again, also when the draw throws.
class ScopedAlphaBlending {
public:
    ScopedAlphaBlending();
    ~ScopedAlphaBlending();
    ScopedAlphaBlending(const ScopedAlphaBlending&) = delete;
    ScopedAlphaBlending& operator=(const ScopedAlphaBlending&) = delete;
};
