"""The kestrola package of the Python wheels: it finds the native kestrola program that was
installed with it, and runs it (`python -m kestrola ARGS...`).

The program itself is a native executable among the wheel's scripts, which pip, pipx and uv copy
into the environment's scripts folder (`bin/`, `Scripts\\` on Windows). git starts that file
directly; nothing in this package is imported or run then. The package serves those who cannot
name the program by its bare name: an environment whose scripts folder is not on the PATH (a
virtual environment not activated, `pip install --user` on Windows), and whoever writes its
absolute path into git's configuration:

    python -c "import kestrola; print(kestrola.find_kestrola_bin())"

The program is looked for only where the installation that holds this package put its scripts,
never on the PATH: a search there could name another installation's kestrola (a system package, an
older copy), not the one this package came with.

Any Python 3 imports this file: the wheels say nothing of the Python version.
"""

import os
import sysconfig

__all__ = ["find_kestrola_bin"]

# Stands in for the prefix of an install scheme (the variables below) while its paths are worked
# out, so that each path is known by the folder names below that prefix.
_PREFIX = "kestrola-install-prefix"
_PREFIX_VARIABLES = ("base", "platbase", "installed_base", "installed_platbase", "userbase")


def find_kestrola_bin():
    """The absolute path of the kestrola program that was installed with this package.

    Raises FileNotFoundError when the program is not where this package's installation put its
    scripts (a copy of the package taken out of its installation, say)."""
    site_folder = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    program = "kestrola" + (sysconfig.get_config_var("EXE") or "")
    return _find_program(site_folder, _install_layouts(_scheme_names(os.name)), program)


def _scheme_names(os_name):
    """The install schemes that an installer on the system `os_name` may have used: those of the
    system (those of POSIX include Debian's own and the venv schemes), and on Windows the home
    scheme too, which pip uses for `--home` and `--target` there."""
    names = [n for n in sysconfig.get_scheme_names() if n.startswith("nt") == (os_name == "nt")]
    if os_name == "nt" and "posix_home" in sysconfig.get_scheme_names():
        names.append("posix_home")
    return names


def _install_layouts(scheme_names, config_vars=None):
    """Where the schemes put packages and scripts: for each scheme, (package folder, scripts
    folder) once for its pure and once for its platform-specific packages, each a tuple of the
    folder names below the scheme's prefix. `config_vars` overrides sysconfig's variables (to
    work out another system's layouts). Last comes the layout of `pip install --target`: packages
    in the target folder itself, scripts in its bin/."""
    layouts = []
    for name in scheme_names:
        variables = dict(config_vars or {})
        variables.update((v, _PREFIX) for v in _PREFIX_VARIABLES)
        try:
            paths = sysconfig.get_paths(name, vars=variables)
        except (KeyError, ValueError, AttributeError):
            continue  # a scheme that needs a variable this Python lacks
        scripts = _below_prefix(paths.get("scripts"))
        if scripts is None:
            continue
        for key in ("platlib", "purelib"):
            packages = _below_prefix(paths.get(key))
            if packages is not None and (packages, scripts) not in layouts:
                layouts.append((packages, scripts))
    layouts.append(((), ("bin",)))
    return layouts


def _below_prefix(path):
    """The folder names of `path` below _PREFIX, or None if it does not start there."""
    if not path:
        return None
    parts = os.path.normpath(path).split(os.sep)
    if parts[0] != _PREFIX or ".." in parts:
        return None
    return tuple(p for p in parts[1:] if p not in ("", "."))


def _find_program(site_folder, layouts, program):
    """The path of `program` in the scripts folder of the first layout whose package folder is
    `site_folder` (the folder that holds this package), as it is or with its links resolved."""
    folders = [os.path.normpath(site_folder)]
    if os.path.realpath(site_folder) not in folders:
        folders.append(os.path.realpath(site_folder))
    for packages, scripts in layouts:
        for folder in folders:
            prefix = _prefix_of(folder, packages)
            if prefix is None:
                continue
            candidate = os.path.join(prefix, *(scripts + (program,)))
            if os.path.isfile(candidate):
                return candidate
    raise FileNotFoundError(
        "no {} in the scripts folder of the installation that holds {}".format(
            program, os.path.join(site_folder, "kestrola")
        )
    )


def _prefix_of(folder, names):
    """The folder that `folder` lies in when its last components are `names` (compared as the
    system compares file names), or None."""
    for name in reversed(names):
        folder, last = os.path.split(folder)
        if os.path.normcase(last) != os.path.normcase(name):
            return None
    return folder
