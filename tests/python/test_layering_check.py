"""The layering check itself: on a small tree of its own it reports the OpenGL and function-loader
calls, GL tokens, GL types and GL headers outside src/opengl/ (naming file and line), and nothing
that src/opengl/ does."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_layering  # noqa: E402  (tests/check_layering.py)


class GLCallTest(unittest.TestCase):
    def check(self, files, kind=": uses "):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, "src", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = check_layering.main(root)
        return status, [line for line in out.getvalue().splitlines() if kind in line]

    def test_gl_and_glew_outside_opengl_are_reported(self):
        loader = "void load() {\n    glewExperimental = GL_TRUE;\n    if (glewInit() != GLEW_OK)\n        fail();\n}\n"
        status, lines = self.check({
            "opengl/Loader.cpp": loader + "void draw() { glDrawArrays(GL_TRIANGLES, 0, 3); }\n",
            "core/Context.cpp": loader,
            "core/Window.cpp": "// glewInit() in a comment, \"glClear(\" in a string\n"
                               "void f() { const char* s = \"glewInit()\"; glContextIsLive(1); }\n"
                               "void g() { glClear(0); }\n",
        })
        self.assertEqual(status, 1)
        self.assertEqual([line.split("/src/", 1)[1] for line in lines], [
            "core/Context.cpp:2: uses glewExperimental outside src/opengl/ (use or add a wrapper in opengl/)",
            "core/Context.cpp:3: uses glewInit outside src/opengl/ (use or add a wrapper in opengl/)",
            "core/Window.cpp:3: uses glClear outside src/opengl/ (use or add a wrapper in opengl/)",
        ])

    def test_gl_words_and_headers_outside_opengl_are_reported(self):
        gl_words = ("#include <GL/glew.h>\n"
                    "void upload(GLsizeiptr n) { allocate(GL_ARRAY_BUFFER, n, GL_DYNAMIC_DRAW); }\n")
        status, lines = self.check({
            "opengl/Buffers.cpp": gl_words,
            "terrain/Render.cpp": gl_words,
            "core/Context.cpp": "#include <SDL_opengl.h>\n"
                                "#include <SDL2/SDL_opengl_glext.h>\n"
                                "#include <GLES3/gl3.h>\n"
                                "#include \"opengl/GLObject.h\"\n"
                                "// GL_VERSION in a comment, \"GL_TRUE\" in a string\n"
                                "void f() { SDL_GL_SwapWindow(w); ORVO_GL_CHECK(\"x\"); GLObject* o; GLName k; }\n"
                                "void g(GLuint name);\n",
            "ui/Manager.cpp": "#include <imgui_impl_opengl3.h>\n",
        }, kind=" outside src/opengl/ (")
        self.assertEqual(status, 1)
        self.assertEqual([line.split("/src/", 1)[1].split(" outside ")[0] for line in lines], [
            "core/Context.cpp:1: includes <SDL_opengl.h>",
            "core/Context.cpp:2: includes <SDL2/SDL_opengl_glext.h>",
            "core/Context.cpp:3: includes <GLES3/gl3.h>",
            "core/Context.cpp:7: names GLuint",
            "terrain/Render.cpp:1: includes <GL/glew.h>",
            "terrain/Render.cpp:2: names GLsizeiptr",
        ])


if __name__ == "__main__":
    unittest.main()
