#pragma once
// Shader programs built from GLSL files under $ORVO_SOURCE_PATH/shaders/,
// each source compiled with the engine's version line in front.
#include "opengl/GLObject.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <unordered_map>

class Program : public GLObject {
public:
    template <GLenum type>
    class Shader : public GLObject {
    public:
        explicit Shader(const std::string& file);
        ~Shader() override;
    };

    Program(const std::string& vertexFile, const std::string& fragmentFile, const std::string& geometryFile = "");
    ~Program() override;

    // Folder the shader files are read from: $ORVO_SOURCE_PATH + "/shaders/".
    static std::string shaderFolder();

    // The location of an active uniform, looked up once after linking; -1
    // (which every glUniform* ignores) for a name the program does not use.
    GLint uniformLocation(const std::string& uniformName) const;

    // Makes this program the current one; unuse() leaves none current.
    void use() const { glUseProgram(id); }
    static void unuse() { glUseProgram(0); }

    // Uniform setters for the current program (use() first).
    void setUniform(const std::string& uniformName, int value) const;
    void setUniform(const std::string& uniformName, float value) const;
    void setUniform(const std::string& uniformName, const glm::vec3& value) const;
    void setUniform(const std::string& uniformName, const glm::vec4& value) const;
    void setUniform(const std::string& uniformName, const glm::mat4& value) const;

    // Drops the program's and its shaders' names without deleting them (for
    // a program outliving its context, whose names went with it).
    void forgetNames();

private:
    // The program name is released last, after the shaders (members are
    // destroyed before the base), also when a shader constructor throws.
    struct Name {
        GLuint& id;
        unsigned madeInContext = currentGLSerial();
        explicit Name(GLuint& target) : id(target) { id = glCreateProgram(); }
        ~Name() { releaseGLName(GLName::Program, id, madeInContext); }
    };
    Name name;
    std::unordered_map<std::string, GLint> uniforms;

    void lookUpUniforms();

public:
    Shader<GL_VERTEX_SHADER> vertexShader;
    Shader<GL_FRAGMENT_SHADER> fragmentShader;
    std::unique_ptr<Shader<GL_GEOMETRY_SHADER>> geometryShader;
};
