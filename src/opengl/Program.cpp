/*
 * Builds shader programs. Each Shader compiles one GLSL file from the shader folder, with the
 * engine's version line and a line directive put in front, and a Program links two or three of
 * them. Construction order matters: the Name member creates the program name into the base's id
 * before any shader is built, so the program name is still released when a shader throws. After a
 * successful link, the active uniforms are read once into a map, and the setUniform calls look
 * names up there instead of asking GL each time.
 */
#include "opengl/Program.h"

#include "base/EngineGlobals.h"
#include "base/ScopeGuard.h"
#include "base/Utilities.h"

#include <cstdlib>
#include <stdexcept>

std::string Program::shaderFolder() {
    const char* root = ut::sourcePath();
    // A null root throws with a message naming the variable. Example: a root of /opt/game gives
    // /opt/game/shaders/.
    if (!root)
        throw std::runtime_error("ORVO_SOURCE_PATH is not set (or empty): it must name the folder that holds "
                                 "the engine's shaders/ and res/ folders");
    return std::string(root) + "/shaders/";
}

namespace {
// Put between the version line and a file's text, so that the compiler
// numbers the file's lines from 1 as an editor does.
constexpr const char* shaderFirstLine = "#line 1\n";
} // namespace

template <GLenum type>
Program::Shader<type>::Shader(const std::string& file) {
    this->id = glCreateShader(type);
    // If this constructor throws, ~Shader does not run and ~GLObject deletes nothing, so this
    // guard is what frees the new shader name.
    auto release = ut::onFailure([this] { glDeleteShader(this->id); });
    const std::string path = shaderFolder() + file;
    std::string source;
    try {
        source = ut::readFile(path, "shader file");
    } catch (const ut::FileOpenError& e) {
        // A file that cannot be opened is reported together with the note that ut::sourcePathNote
        // gives for the source path in use.
        throw std::runtime_error(e.what() + ut::sourcePathNote(ut::sourcePath()));
    }
    // The version line comes first; the line directive after it makes
    // the compiler's messages count the file's own lines.
    const char* sources[3] = {shaderVersionHeader.c_str(), shaderFirstLine, source.c_str()};
    glShaderSource(this->id, 3, sources, nullptr);
    glCompileShader(this->id);
    GLint status = GL_FALSE;
    glGetShaderiv(this->id, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        glGetShaderiv(this->id, GL_INFO_LOG_LENGTH, &length);
        // The log length counts the terminating zero and `written` does not, so resizing to
        // `written` drops the zero. A length of zero leaves an empty log.
        std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
        GLsizei written = 0;
        if (length > 0)
            glGetShaderInfoLog(this->id, length, &written, log.data());
        log.resize(static_cast<size_t>(written));
        throw std::runtime_error(file + ": Error in shader compilation: " + log);
    }
}

template <GLenum type>
Program::Shader<type>::~Shader() {
    this->releaseName(GLName::Shader);
}

// The members are defined only in this file, so these three shader types are the only ones other
// files can use.
template class Program::Shader<GL_VERTEX_SHADER>;
template class Program::Shader<GL_FRAGMENT_SHADER>;
template class Program::Shader<GL_GEOMETRY_SHADER>;

Program::Program(const std::string& vertexFile, const std::string& fragmentFile, const std::string& geometryFile)
    : name(id), vertexShader(vertexFile), fragmentShader(fragmentFile) {
    glAttachShader(id, vertexShader.id);
    glAttachShader(id, fragmentShader.id);
    // An empty geometry file name means a program with two stages.
    if (!geometryFile.empty()) {
        geometryShader = std::make_unique<Shader<GL_GEOMETRY_SHADER>>(geometryFile);
        glAttachShader(id, geometryShader->id);
    }
    glLinkProgram(id);
    GLint status = GL_FALSE;
    glGetProgramiv(id, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        lookUpUniforms();
        return;
    }
    GLint length = 0;
    glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0)
        glGetProgramInfoLog(id, length, &written, log.data());
    log.resize(static_cast<size_t>(written));
    // Example message: "(a.vert,b.frag,c.geom): Error in shader linking: " followed by the
    // driver's log.
    std::string files = "(" + vertexFile + "," + fragmentFile;
    if (!geometryFile.empty())
        files += "," + geometryFile;
    throw std::runtime_error(files + "): Error in shader linking: " + log);
}

Program::~Program() {
    // geometryShader is reset first, then the fragment and vertex shaders and
    // finally the program name go with the members.
    geometryShader.reset();
}

void Program::forgetNames() {
    // Name holds a reference to id, so zeroing id zeroes it there too. Releases skip a zero name,
    // so no deletes are issued.
    id = 0;
    vertexShader.id = 0;
    fragmentShader.id = 0;
    if (geometryShader)
        geometryShader->id = 0;
}

void Program::lookUpUniforms() {
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    GLint longest = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The buffer always has at least one byte, so buffer.data() has room even when the program
    // reports no maximum length.
    std::string buffer(static_cast<size_t>(longest > 0 ? longest : 1), '\0');
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(id, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), &length, &size, &type,
                           buffer.data());
        std::string uniformName(buffer.data(), static_cast<size_t>(length > 0 ? length : 0));
        const GLint location = glGetUniformLocation(id, uniformName.c_str());
        // An array is listed as "name[0]"; it is also found by its bare name.
        const size_t bracket = uniformName.find('[');
        // emplace keeps the first entry for a key. For example, "lights[0]" is stored under both
        // "lights[0]" and "lights", and a later uniform never replaces an earlier key.
        if (bracket != std::string::npos)
            uniforms.emplace(uniformName.substr(0, bracket), location);
        uniforms.emplace(std::move(uniformName), location);
    }
}

GLint Program::uniformLocation(const std::string& uniformName) const {
    auto it = uniforms.find(uniformName);
    return it == uniforms.end() ? -1 : it->second;
}

void Program::setUniform(const std::string& uniformName, int value) const {
    glUniform1i(uniformLocation(uniformName), value);
}

void Program::setUniform(const std::string& uniformName, float value) const {
    glUniform1f(uniformLocation(uniformName), value);
}

void Program::setUniform(const std::string& uniformName, const glm::vec3& value) const {
    glUniform3fv(uniformLocation(uniformName), 1, &value[0]);
}

void Program::setUniform(const std::string& uniformName, const glm::vec4& value) const {
    glUniform4fv(uniformLocation(uniformName), 1, &value[0]);
}

void Program::setUniform(const std::string& uniformName, const glm::mat4& value) const {
    // glm stores matrices column-major, which is the layout glUniformMatrix4fv expects when
    // transpose is GL_FALSE.
    glUniformMatrix4fv(uniformLocation(uniformName), 1, GL_FALSE, &value[0][0]);
}
