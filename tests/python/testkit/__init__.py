"""What more than one test file needs, in one place. Import the part you use:

- `testkit.cases`: `ContextTestCase` (a live Context for each test), `FolderTestCase` (run in a temporary
  current folder), `WindowTestCase` (with a window, hidden by default), `HIDDEN` (SDL_WINDOW_HIDDEN).
- `testkit.children`: scripts run in a child interpreter (`run_script`, `run_python`, `Child`, `run_child`).
- `testkit.limits`: the time limits of child processes, taken from the test's own (`CHILD_SECONDS`).
- `testkit.screen`: real input (`xdotool`), engine windows by size (`find_window`), screenshots
  (`take_screenshot`, `capture_while_running`, `Screenshot`).
- `testkit.images`: image files made by hand in every format the engine reads (`png`, `jpeg`, `gif`, ...),
  `write_png` for a plain one.
- `testkit.processes`: the children of a process, its command name, whether it lives (read from /proc).
- `testkit.example`: the example game played to a given frame and screenshot there.
- `testkit.docs`: README.md and DEVELOPMENT.md read as the doc tests read them (`blocks`, `headings`,
  `section`, `anchor`, `links`, `code_spans`).

Only `cases`, `screen` and `example` import the engine.
"""
