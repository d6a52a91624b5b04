"""Turns the suite's raw results into bench/RESULTS.md (a table per case and
the issue's target ratios) and a log-log figure of stage time against node
count."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from measure import STAGES  # noqa: E402

PRE_SOLVE = range(1, 12)


def stage(run, num):
    s = run["stages"]
    return s.get(str(num), s.get(num))


def pre_solve(run):
    return sum(stage(run, n) for n in PRE_SOLVE)


def per_node(run, nodes):
    return run["rss_kib"] * 1024.0 / nodes


def fmt_s(x):
    return "–" if x is None else f"{x:.3f}"


def fmt_mib(kib):
    return "–" if kib is None else f"{kib / 1024:.0f}"


def case_table(name, case):
    ours, ff, n = case["ours"], case["freefem"], case["nodes"]
    names = list(ours)
    lines = [f"### {name}: {n} nodes, {'2D triangles' if case['dim'] == 2 else '3D tetrahedra'}",
             "",
             "| | " + " | ".join(f"poisson {s}" for s in names) + f" | FreeFem++ ({ff['mode']}) |",
             "|---|" + "---:|" * (len(names) + 1)]
    ff_phases = {1: ("read (mesh + data)", "read"), 9: ("assembly", "assembly"),
                 12: ("solve", "solve")}
    ff_vals = {num: ff[key] for num, (_, key) in ff_phases.items()}
    # FreeFem++'s own processor-time readings, where the run recorded them
    ff_rows = {num: title + (f"; processor time {ff['cpu_' + key]:.3f}" if "cpu_" + key in ff else "")
               for num, (title, key) in ff_phases.items()}
    for num, msg in STAGES:
        cells = [fmt_s(stage(ours[s], num)) for s in names]
        ffc = f"{fmt_s(ff_vals[num])} ({ff_rows[num]})" if num in ff_vals else ""
        lines.append(f"| {num}. {msg.replace(': ...', '')} | " + " | ".join(cells) + f" | {ffc} |")
    rows = [
        ("stages 1–11 (before the solve)", [fmt_s(pre_solve(ours[s])) for s in names],
         f"{fmt_s(ff['read'] + ff['assembly'])} (read + assembly)"),
        ("**total** (TOTAL TIME; FreeFem++: read + assembly + solve)",
         [f"**{fmt_s(ours[s]['total'])}**" for s in names], f"**{fmt_s(ff['total'])}**"),
        ("process wall time", [fmt_s(ours[s]["wall"]) for s in names], fmt_s(ff["wall"])),
        ("process CPU time (user + system)", [fmt_s(ours[s].get("cpu")) for s in names],
         fmt_s(ff.get("cpu"))),
        ("1-min load average (max before/after)", [fmt_s(ours[s].get("load")) for s in names],
         fmt_s(ff.get("load"))),
        ("iterations", [str(ours[s]["iterations"]) for s in names],
         str(ff["iterations"]) if ff["iterations"] else "direct"),
        ("peak resident memory (MiB)", [fmt_mib(ours[s]["rss_kib"]) for s in names],
         fmt_mib(ff["rss_kib"])),
        ("memory per node (bytes)", [f"{per_node(ours[s], n):.0f}" for s in names],
         f"{per_node(ff, n):.0f}"),
        ("repeats (median)", [str(ours[s].get("repeats", 1)) for s in names],
         str(ff.get("repeats", 1))),
    ]
    for title, cells, ffc in rows:
        lines.append(f"| {title} | " + " | ".join(cells) + f" | {ffc} |")
    if "agreement" in case:
        a = case["agreement"]
        lines += ["", f"Nodal agreement ({a['solver']} against FreeFem++ {a['freefem']}, full "
                  f"precision): max |Δu| / max |u| = {a['max_rel_diff']:.2e} "
                  f"({'within' if a['ok'] else 'NOT within'} 1e-8). results.vtk against the "
                  f"full-precision values: {a['vtk_vs_full_precision']:.1e} "
                  f"({'consistent with' if a['vtk_ok'] else 'NOT consistent with'} its 6 digits)."]
    return lines + [""]


def targets(cases):
    rows = []

    def get(name, solver):
        c = cases.get(name)
        return (c, c["ours"].get(solver)) if c and solver in c["ours"] else (None, None)

    def add(text, value, limit, fmt="{:.2f}"):
        if value is None:
            rows.append(f"| {text} | not measured | ≤ {limit} | – |")
        else:
            ok = "yes" if value <= limit else "**no**"
            rows.append(f"| {text} | {fmt.format(value)} | ≤ {limit} | {ok} |")

    for name, solver in (("2d_1e6", "LDLT"), ("3d_3e5", "CG")):
        c, r = get(name, solver)
        add(f"{name} {solver}: stages 1–11 / FreeFem++ read + assembly",
            r and pre_solve(r) / (c["freefem"]["read"] + c["freefem"]["assembly"]), 0.5)
    c, r = get("2d_1e6", "LDLT")
    add("2d_1e6 LDLT: all but stage 12 / total",
        r and (r["total"] - stage(r, 12)) / r["total"], 0.15)
    for name in ("2d_1e5", "2d_1e6"):
        c, r = get(name, "LDLT")
        add(f"{name} LDLT: total / FreeFem++ direct total", r and r["total"] / c["freefem"]["total"], 1.0)
    c, r = get("3d_3e5", "CG")
    add("3d_3e5 CG: total / FreeFem++ CG total", r and r["total"] / c["freefem"]["total"], 0.5)
    for small, big, solver in (("2d_1e5", "2d_1e6", "LDLT"), ("3d_3e4", "3d_3e5", "CG")):
        cs, rs = get(small, solver)
        cb, rb = get(big, solver)
        add(f"memory per node {big} / {small} ({solver})",
            rs and rb and per_node(rb, cb["nodes"]) / per_node(rs, cs["nodes"]), 1.3)
    c, r = get("2d_1e6", "LDLT")
    add("2d_1e6 memory per node / FreeFem++'s", r and per_node(r, c["nodes"]) / per_node(c["freefem"], c["nodes"]), 1.5)
    return ["| Target | Measured | Limit | Met |", "|---|---:|---:|---|"] + rows


def plot(cases, png):
    fig, axes = plt.subplots(1, 2, figsize=(13, 5.5))
    for ax, dim, solver in ((axes[0], 2, "LDLT"), (axes[1], 3, "CG")):
        cs = sorted((c for c in cases.values() if c["dim"] == dim and solver in c["ours"]),
                    key=lambda c: c["nodes"])
        if not cs:
            continue
        xs = [c["nodes"] for c in cs]
        for num, msg in STAGES:
            ys = [stage(c["ours"][solver], num) for c in cs]
            if max(ys) < 0.005:  # below the transcript's millisecond resolution everywhere
                continue
            pts = [(x, y) for x, y in zip(xs, ys) if y > 0]
            ax.plot(*zip(*pts), marker="o", label=f"{num}. {msg.replace(': ...', '')}")
        ax.plot(xs, [c["ours"][solver]["total"] for c in cs], "k-", lw=2.5, label="poisson total")
        ax.plot(xs, [c["freefem"]["total"] for c in cs], "k--", lw=2,
                label=f"FreeFem++ total ({cs[0]['freefem']['mode']})")
        ax.plot(xs, [c["freefem"]["read"] + c["freefem"]["assembly"] for c in cs], "k:", lw=2,
                label="FreeFem++ read + assembly")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_xlabel("nodes")
        ax.set_ylabel("seconds")
        ax.set_title(f"{dim}D, row substitution, {solver}")
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(png, dpi=110)
    plt.close(fig)


def write(results, md_path, png_path):
    m = results["machine"]
    cases = results["cases"]
    order = sorted(cases, key=lambda k: (cases[k]["dim"], cases[k]["nodes"]))
    lines = [
        "# Benchmark results",
        "",
        "Produced by `bench/run.sh` (raw numbers in `bench/work/results.json`, not committed). "
        "Every run of `build/poisson` is a real process fed its answers on standard input "
        "(row substitution, one thread); stage times come from its transcript, peak resident "
        "memory and process wall time from `/usr/bin/time -v`. FreeFem++ solves the same "
        "mesh (converted with node numbering kept), with the same diffusivity and source per "
        "element and the same Dirichlet values, and times its mesh read, assembly and solve "
        "from inside its script (`bench/freefem/poisson.edp`); its default direct solver "
        f"(UMFPACK) in 2D, its CG in 3D with eps = {results['settings']['ff_cg_eps']:g}, which "
        "iterates about as long as our CG at Eigen's default tolerance. Medians of 3 runs, "
        "one run for the largest case of each dimension.",
        "",
        f"Machine: {m['nproc']} cores ({m['cpu']}), {m['mem_gib']} GiB, Linux {m['kernel']}; "
        f"program at commit {m['commit']}; FreeFem++ {m['freefem']}; run on {m['date']}. "
        "The machine is shared with other work, so single timings can be off by some 10 %.",
        "",
        "In 3D the simplicial LDLT factorisation costs minutes from 1e5 nodes on (its fill "
        "grows like n^(4/3) and its work like n^2), so **CG (solver choice 1) is what 3D users "
        "should pick**; LDLT runs once from 3e4 nodes on, up to 1e5 by default "
        "(`--ldlt-3d-max`, `--with-3d-ldlt-3e5`); the case tables show where it ran.",
        "",
    ] + [f"Note: {n}" for n in results.get("notes", [])] + [
        "",
        "## Targets",
        "",
    ] + targets(cases) + ["", "![stage times](stage_times.png)", "", "## Cases", ""]
    for name in order:
        lines += case_table(name, cases[name])
    with open(md_path, "w") as f:
        f.write("\n".join(lines))
    plot(cases, png_path)
