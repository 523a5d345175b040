#pragma once
// Shader programs built from GLSL files under $ORVO_SOURCE_PATH/shaders/,
// each source compiled with the engine's version line in front.
#include "opengl/GLObject.h"

#include <memory>
#include <string>

class Program : public GLObject<Program> {
public:
    template <GLenum type>
    class Shader : public GLObject<Shader<type>> {
    public:
        explicit Shader(const std::string& file);
        ~Shader() override;
    };

    Program(const std::string& vertexFile, const std::string& fragmentFile, const std::string& geometryFile = "");
    ~Program() override;

    // Folder the shader files are read from: $ORVO_SOURCE_PATH + "/shaders/".
    static std::string shaderFolder();

private:
    // The program name is released last, after the shaders (members are
    // destroyed before the base), also when a shader constructor throws.
    struct Name {
        GLuint& id;
        unsigned madeInContext = glContextGeneration;
        explicit Name(GLuint& target) : id(target) { id = glCreateProgram(); }
        ~Name() {
            if (glContextIsLive(madeInContext))
                glDeleteProgram(id);
        }
    };
    Name name;

public:
    Shader<GL_VERTEX_SHADER> vertexShader;
    Shader<GL_FRAGMENT_SHADER> fragmentShader;
    std::unique_ptr<Shader<GL_GEOMETRY_SHADER>> geometryShader;
};
