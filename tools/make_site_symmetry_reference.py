#!/usr/bin/python3
"""Writes tests/data/editors/phase/site_symmetry_reference.txt and origin_shift_reference.txt.

Site symmetry: every Wyckoff position of every setting that the space-group library names (the
settings of tests/data/spacegroup/settings_530.txt with a SYMBOL line: spglib's Hall numbers,
rhombohedral settings on hexagonal and on rhombohedral axes), one site on each. The operators
are gemmi's, from the setting's Hall symbol (spglib). The Wyckoff positions are found from the
operators alone: every point of the grid of 24ths is given its exact stabiliser (the operators,
each with its lattice translation, that map it onto itself); a stabiliser's fixed points form an
affine subspace, and two stabilisers belong to one Wyckoff position when an operator of the
group takes the one's subspace onto the other's. Checks: each setting of a space-group number
has as many Wyckoff positions as every other setting of that number, and the 230 types have
1731 together. The site written for a position is a point of its subspace away from every
further symmetry element (each image of the site under an operator outside its stabiliser at
least 0.5 A away), so that it has exactly the stabiliser of the position. For it:
  - the site-symmetry order: the number of operators, centring translations included, that map
    the site onto itself modulo lattice translations; checked against gemmi's own count of
    coinciding images (UnitCell.is_special_position) in the given cell;
  - the multiplicity in the conventional cell (operator count / order);
  - the special-position flags of x, y and z (0 free, 1 fixed, 2..5 tied with the factors
    +1, +2, -1, -2): from the null space of (R - I) over the site's stabiliser, the tied
    coordinates written as the direction of the detection's trial table that the null space
    spans ("-" when the ties are none of those directions).

The cell of a setting fits its lattice: a, b, c = 5, 6, 7 A with general angles (triclinic) or
a 95, 100 or 105 degree angle at the unique axis (monoclinic); a = b for tetragonal and
hexagonal axes (gamma 120 degrees, c = 13 A for R); a = b = c = 6 A and all angles 75 degrees on
rhombohedral axes; a = b = c = 8 A for cubic.

Line layout (site_symmetry_reference.txt):
  SITE <symbol with '_' for blanks> a b c alpha beta gamma x y z order multiplicity fx fy fz

Sweeps along special lines and planes (tests/data/spacegroup/site_sweep_reference.txt): from
the site written for each position whose sites form a line or a plane, the free parameters are
stepped across their range (SWEEP_STEPS sites, each a whole number of 24ths of the position's
integer directions away, so about as far from the points of higher symmetry on the line as the
first site is: a few hundredths of the cell). Each site gets the integers of its own exact
stabiliser (computed here from gemmi's operators, the order checked against gemmi's count), so
a step that lands near a point of higher symmetry is held to the position's own symmetry. A
site that has an image outside its stabiliser nearer than SWEEP_MIN_IMAGE_DISTANCE is left out:
its integers would depend on the tolerance. After each site of a sweep come, when it has tied
coordinates, one image of it (under an operator of the group) for each other way of coding its
line or plane (-x, x, x beside x, x, x; 2x, x beside x, 2x), with the integers of the image's own
stabiliser; and, for it and each such image that lies on a cell face (a coordinate 0), the site
moved FACE_STEP across each such face and across all of them at once, to FACE_STEP or to
1 - FACE_STEP by turns: these keep the integers of the site they stand beside, its order checked
against gemmi's count of images within 0.05 A.

Line layout (site_sweep_reference.txt):
  SETTING <symbol with '_' for blanks> a b c alpha beta gamma
  x y z order fx fy fz          (the sites of the setting above)

Origin shifts: for each of the 24 groups with two origin choices, every shift s on the grid of
eighths in [-1/2, 1/2) that takes gemmi's operators of origin choice 1 into gemmi's operators of
origin choice 2 (new coordinates x + s, so operator (R, t) becomes (R, t + s - R s); sets compared
modulo lattice translations). A structure given for origin choice 1 is described in origin
choice 2, the library's setting, by adding any one of them.

Line layout (origin_shift_reference.txt):
  ORIGIN <number> <symbol with '_'> <count of shifts> then count triples sx sy sz

Run with /usr/bin/python3 from the repository root (python3-gemmi, python3-spglib, python3-numpy);
the grid search over the 497 settings takes a few minutes.
"""
import os
from collections import defaultdict
from fractions import Fraction
from itertools import product

import gemmi
import numpy as np
import spglib

HERE = os.path.dirname(__file__)
OUT_DIR = os.path.join(HERE, "..", "tests", "data", "editors", "phase")
SETTINGS = os.path.join(HERE, "..", "tests", "data", "spacegroup", "settings_530.txt")

GRID = 24  # gemmi's operators hold their translations in 24ths (gemmi.Op.DEN)

TRICLINIC = (5.0, 6.0, 7.0, 80.0, 95.0, 105.0)
MONOCLINIC = {1: (5.0, 6.0, 7.0, 95.0, 90.0, 90.0), 2: (5.0, 6.0, 7.0, 90.0, 100.0, 90.0),
              3: (5.0, 6.0, 7.0, 90.0, 90.0, 105.0)}
ORTHORHOMBIC = (5.0, 6.0, 7.0, 90.0, 90.0, 90.0)
TETRAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 90.0)
HEXAGONAL = (5.0, 5.0, 7.0, 90.0, 90.0, 120.0)
R_HEXAGONAL = (5.0, 5.0, 13.0, 90.0, 90.0, 120.0)
R_RHOMBOHEDRAL = (6.0, 6.0, 6.0, 75.0, 75.0, 75.0)
CUBIC = (8.0, 8.0, 8.0, 90.0, 90.0, 90.0)

# Trial directions of the special-position detection, in table order.
DIRECTIONS = [(1, 1, 1), (-1, 1, 1), (1, -1, 1), (1, 1, -1), (0, 1, 1), (1, 0, 1), (1, 1, 0), (0, 1, -1),
              (1, 0, -1), (1, -1, 0), (1, 2, 0), (2, 1, 0), (1, 1, 0), (1, -1, 0), (1, 2, 0), (2, 1, 0),
              (1, 0, 1), (1, 0, -1), (0, 1, 1), (0, 1, -1)]
TIE_FLAG = {1: 2, 2: 3, -1: 4, -2: 5}
# Sweeps: steps per position, as multiples of these 24ths along the first and second direction,
# and the nearest image allowed outside the site's stabiliser.
SWEEP_STEPS = 6
SWEEP_24THS = (7, 11)
SWEEP_MIN_IMAGE_DISTANCE = 0.08  # A: wide of the detection's 0.02 A and gemmi's 0.05 A
# Sites a hair across a cell face: a coordinate of 0 moved to FACE_STEP and to 1 - FACE_STEP
# (a few thousandths of an A, well within the detection's 0.02 A).
FACE_STEP = 0.0002
SWEEP_OUT = os.path.join(HERE, "..", "tests", "data", "spacegroup", "site_sweep_reference.txt")
# Parameter vectors tried for the site on a position's subspace.
MIN_IMAGE_DISTANCE = 0.5  # A: wide of the detection's 0.02 A and the count's 0.1 A
PARAMETERS = [(0.1137, 0.2219, 0.3391), (0.0871, 0.1693, 0.2627), (0.1419, 0.3083, 0.0577),
              (0.2063, 0.0937, 0.1789), (0.0613, 0.2471, 0.1283), (0.1771, 0.1329, 0.2903),
              (0.3217, 0.0419, 0.1567), (0.0529, 0.3613, 0.2141), (0.2381, 0.2767, 0.0451)]


def read_settings():
    """(hall, number, unique axis, first symbol) of every setting that has a symbol."""
    out = []
    current = None
    with open(SETTINGS) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "SETTING":
                current = [int(w[1]), int(w[2]), int(w[6]), None]
                out.append(current)
            elif w[0] == "SYMBOL" and current[3] is None:
                current[3] = line[len("SYMBOL "):].strip()
    return [tuple(s) for s in out if s[3] is not None]


def integer_ops(group_ops):
    """Every operator as (3x3 int rotation, int translation in 24ths), centring included."""
    assert gemmi.Op.DEN == GRID
    out = []
    for op in group_ops:
        rot = np.array(op.rot, dtype=np.int64) // GRID
        tran = np.array(op.tran, dtype=np.int64) % GRID
        out.append((rot, tran))
    return out


def cell_of(number, unique_axis, symbol):
    if number <= 2:
        return TRICLINIC
    if number <= 15:
        return MONOCLINIC[unique_axis]
    if number <= 74:
        return ORTHORHOMBIC
    if number <= 142:
        return TETRAGONAL
    if number <= 194:
        if symbol.startswith("R"):
            return R_RHOMBOHEDRAL if symbol.endswith(" R") else R_HEXAGONAL
        return HEXAGONAL
    return CUBIC


def metric(cell):
    a, b, c = cell[:3]
    ca, cb, cg = (np.cos(np.radians(v)) for v in cell[3:])
    return np.array([[a * a, a * b * cg, a * c * cb], [a * b * cg, b * b, b * c * ca], [a * c * cb, b * c * ca, c * c]])


class Components:
    def __init__(self, n):
        self.parent = list(range(n))

    def find(self, i):
        while self.parent[i] != i:
            self.parent[i] = self.parent[self.parent[i]]
            i = self.parent[i]
        return i

    def join(self, i, j):
        i, j = self.find(i), self.find(j)
        if i != j:
            self.parent[max(i, j)] = min(i, j)


def wyckoff_positions(ops):
    """Wyckoff positions as lists of (grid point, stabiliser as [(op index, lattice translation)])."""
    axis = np.arange(GRID)
    grid = np.array(list(product(axis, axis, axis)), dtype=np.int64)
    n = len(grid)
    keys = np.zeros((n, 4 * len(ops)), dtype=np.int64)
    images = []
    for k, (rot, tran) in enumerate(ops):
        image = grid @ rot.T + tran
        diff = grid - image
        fixed = np.all(diff % GRID == 0, axis=1)
        keys[:, 4 * k] = fixed
        keys[:, 4 * k + 1:4 * k + 4] = np.where(fixed[:, None], diff // GRID, 0)
        reduced = image % GRID
        images.append((reduced[:, 0] * GRID + reduced[:, 1]) * GRID + reduced[:, 2])
    unique, first, key_id = np.unique(keys, axis=0, return_index=True, return_inverse=True)
    key_id = key_id.reshape(-1)
    components = Components(len(unique))
    for image in images:
        for i, j in set(zip(key_id.tolist(), key_id[image].tolist())):
            components.join(i, j)
    # A line or plane crosses the cell in several lattice translates, each with its own exact
    # stabiliser: the translate by L of a stabiliser keeps its operators with the lattice
    # translations L_i + (I - R_i) L.
    index = {tuple(k): n for n, k in enumerate(unique.tolist())}
    fixed = np.repeat(unique[:, 0::4], 4, axis=1)
    for shift in product(range(-2, 3), repeat=3):
        shift = np.array(shift)
        delta = np.concatenate([np.concatenate(([0], shift - rot @ shift)) for rot, _ in ops])
        for n, moved in enumerate((unique + fixed * delta).tolist()):
            other = index.get(tuple(moved))
            if other is not None:
                components.join(n, other)
    classes = defaultdict(list)
    for k in range(len(unique)):
        stabiliser = [(i, unique[k][4 * i + 1:4 * i + 4]) for i in range(len(ops)) if unique[k][4 * i]]
        classes[components.find(k)].append((grid[first[k]], stabiliser))
    return list(classes.values())


def fixed_space(ops, stabiliser):
    """M and b of the stabiliser's fixed points {q : M q + b = 0}, and the projection onto them."""
    m = np.vstack([ops[i][0] - np.eye(3) for i, _ in stabiliser])
    b = np.concatenate([ops[i][1] / GRID + lattice for i, lattice in stabiliser])
    _, s, vt = np.linalg.svd(m)
    rank = int(np.sum(s > 1e-8))
    null = vt[rank:].T
    return m, b, null @ null.T, 3 - rank


def image_distance(ops, g, site, skip):
    """Shortest distance, A, from the site to an image under an operator outside `skip`."""
    best = np.inf
    shifts = np.array(list(product((-1, 0, 1), repeat=3)), dtype=float)
    for k, (rot, tran) in enumerate(ops):
        if k in skip:
            continue
        d = rot @ site + tran / GRID - site
        d = d - np.round(d) + shifts
        best = min(best, float(np.sqrt(np.min(np.einsum("ij,jk,ik->i", d, g, d)))))
    return best


def site_of(ops, g, point, stabiliser):
    """A site on the position's subspace with exactly its stabiliser, in [0, 1): of the trial
    parameters, the one whose site lies farthest from its images outside the stabiliser."""
    _, _, projection, dim = fixed_space(ops, stabiliser)
    base = point / GRID
    skip = {i for i, _ in stabiliser}
    best, best_site = -1.0, None
    for v in PARAMETERS[:1] if dim == 0 else PARAMETERS:
        site = (base + projection @ np.array(v)) % 1.0
        site = np.where(np.abs(site - np.round(site)) < 1e-9, np.round(site) % 1.0, site)
        distance = image_distance(ops, g, site, skip)
        if distance > best:
            best, best_site = distance, site
    assert best >= MIN_IMAGE_DISTANCE, best
    return best_site


def expected_flags(rots):
    m = np.vstack([r - np.eye(3) for r in rots])
    _, s, vt = np.linalg.svd(m)
    rank = int(np.sum(s > 1e-8))
    null = vt[rank:].T  # 3 x d
    if null.shape[1] == 0:
        return (1, 1, 1)
    proj = null @ null.T
    fixed = [bool(np.all(np.abs(null[i]) < 1e-8)) for i in range(3)]
    free = [(not fixed[i]) and abs(proj[i, i] - 1) < 1e-8 for i in range(3)]
    tied = [not fixed[i] and not free[i] for i in range(3)]
    if not any(tied):
        return tuple(1 if fixed[i] else 0 for i in range(3))
    reduced = null.copy()
    for i in range(3):
        if free[i]:
            reduced[i] = 0
    u, s2, _ = np.linalg.svd(reduced)
    if np.sum(s2 > 1e-8) != 1:
        return None
    v = u[:, 0]
    smallest = min(abs(c) for c in v if abs(c) > 1e-8)
    v = np.round(v / smallest).astype(int)
    for d in DIRECTIONS:
        for sign in (1, -1):
            if tuple(sign * c for c in v) == d:
                return tuple(TIE_FLAG[d[i]] if tied[i] else (1 if fixed[i] else 0) for i in range(3))
    return None


def integer_directions(ops, stabiliser):
    """Integer vectors spanning the directions that every rotation of the stabiliser keeps."""
    rows = [[Fraction(int(v)) for v in row] for i, _ in stabiliser for row in (ops[i][0] - np.eye(3, dtype=np.int64))]
    pivots = []
    r = 0
    for c in range(3):
        p = next((k for k in range(r, len(rows)) if rows[k][c] != 0), None)
        if p is None:
            continue
        rows[r], rows[p] = rows[p], rows[r]
        rows[r] = [v / rows[r][c] for v in rows[r]]
        for k in range(len(rows)):
            if k != r and rows[k][c] != 0:
                f = rows[k][c]
                rows[k] = [a - f * b for a, b in zip(rows[k], rows[r])]
        pivots.append(c)
        r += 1
    out = []
    for f in range(3):
        if f in pivots:
            continue
        v = [Fraction(0)] * 3
        v[f] = Fraction(1)
        for k, c in enumerate(pivots):
            v[c] = -rows[k][f]
        scale = np.lcm.reduce([x.denominator for x in v])
        out.append(np.array([int(x * scale) for x in v], dtype=np.int64))
    return out


def exact_stabiliser(ops, site):
    """Indices of the operators that map the site onto itself modulo lattice translations."""
    out = []
    for k, (rot, tran) in enumerate(ops):
        d = rot @ site + tran / GRID - site
        if np.all(np.abs(d - np.round(d)) < 1e-5):
            out.append(k)
    return out


def swept_site(ops, group_ops, cell, g, site):
    """(site, order, flags) of a site of a sweep, or None when an image outside its exact
    stabiliser lies too near."""
    site = np.round(site % 1.0, 6) % 1.0
    members = exact_stabiliser(ops, site)
    if image_distance(ops, g, site, set(members)) < SWEEP_MIN_IMAGE_DISTANCE:
        return None
    order = len(members)
    assert order == gemmi_order(group_ops, cell, site), (site, order)
    flags = expected_flags([ops[i][0].astype(float) for i in members])
    assert flags is not None, site
    return site, order, flags


def tie_images(ops, group_ops, cell, g, row):
    """For a site with tied coordinates, one image of it for each other way its line or plane
    can be coded (x, x, x gives -x, x, x and x, x, -x; x, 2x gives 2x, x and x, -x): the
    leading tied coordinate of the image need not carry the factor +1."""
    site, _, flags = row
    if max(flags) < 2:
        return []
    seen = {flags}
    out = []
    for rot, tran in ops:
        image = swept_site(ops, group_ops, cell, g, rot @ site + tran / GRID)
        if image is not None and image[2] not in seen:
            seen.add(image[2])
            out.append(image)
    return out


def across_faces(group_ops, cell, row, parity):
    """The site moved a hair across each cell face it lies on and, on two or three faces, across
    all of them at once, to FACE_STEP or 1 - FACE_STEP by turns (`parity` and the coordinate
    choose, so that a sweep crosses each face both ways): the integers of the site it stands
    beside, its order checked against gemmi's count of coinciding images."""
    site, order, flags = row
    faces = [c for c in range(3) if site[c] == 0.0]
    side = [FACE_STEP if (parity + c) % 2 else -FACE_STEP for c in range(3)]
    moves = [[(c, side[c])] for c in faces]
    if len(faces) > 1:
        moves.append([(c, -side[c]) for c in faces])
    out = []
    for move in moves:
        moved = site.copy()
        for c, step in move:
            moved[c] = step % 1.0
        assert order == gemmi_order(group_ops, cell, moved), (moved, order)
        out.append((moved, order, flags))
    return out


def sweep_rows(ops, group_ops, cell, g, site, stabiliser):
    """The sites of the sweep from `site` along its position's directions, with their integers;
    after each, its images coded otherwise and the sites across the cell faces it lies on."""
    directions = integer_directions(ops, stabiliser)
    if len(directions) not in (1, 2):
        return []
    rows = []
    for k in range(1, SWEEP_STEPS + 1):
        step = sum(Fraction(k * n % GRID, GRID) * d for n, d in zip(SWEEP_24THS, directions))
        row = swept_site(ops, group_ops, cell, g, site + np.array([float(v) for v in step]))
        if row is None:
            continue
        for r in [row] + tie_images(ops, group_ops, cell, g, row):
            for s in [r] + across_faces(group_ops, cell, r, k):
                rows.append("%.6f %.6f %.6f %d %s" % (*s[0], s[1], " ".join(str(f) for f in s[2])))
    return rows


def stabiliser_order(ops, site):
    count = 0
    for rot, tran in ops:
        d = rot @ site + tran / GRID - site
        if np.all(np.abs(d - np.round(d)) < 1e-6):
            count += 1
    return count


def gemmi_order(group_ops, cell, site):
    st = gemmi.Structure()
    st.cell = gemmi.UnitCell(*cell)
    st.spacegroup_hm = gemmi.find_spacegroup_by_ops(group_ops).xhm()
    st.setup_cell_images()
    pos = st.cell.orthogonalize(gemmi.Fractional(*site))
    return 1 + st.cell.is_special_position(pos, 0.05)


def site_lines():
    """The lines of the site reference and of the sweeps."""
    lines = []
    sweeps = []
    counts = defaultdict(set)
    standard_total = 0
    for hall, number, unique_axis, symbol in read_settings():
        group_ops = gemmi.symops_from_hall(spglib.get_spacegroup_type(hall)["hall_symbol"])
        ops = integer_ops(group_ops)
        cell = cell_of(number, unique_axis, symbol)
        g = metric(cell)
        positions = wyckoff_positions(ops)
        counts[number].add(len(positions))
        rows = []
        swept = []
        for members in positions:
            point, stabiliser = min(members, key=lambda m: tuple(m[0]))
            site = site_of(ops, g, point, stabiliser)
            order = stabiliser_order(ops, site)
            assert order == len(stabiliser), (symbol, site)
            assert order == gemmi_order(group_ops, cell, site), (symbol, site)
            assert len(ops) % order == 0
            flags = expected_flags([ops[i][0].astype(float) for i, _ in stabiliser])
            flag_text = " ".join(str(f) for f in flags) if flags else "- - -"
            swept.append((-order, flag_text, tuple(site), sweep_rows(ops, group_ops, cell, g, site, stabiliser)))
            rows.append((-order, flag_text, tuple(site), "SITE %s %s %s %d %d %s" % (
                symbol.replace(" ", "_"), " ".join("%.1f" % c for c in cell),
                " ".join("%.6f" % v for v in site), order, len(ops) // order, flag_text)))
        lines.extend(r[-1] for r in sorted(rows))
        sweeps.append("SETTING %s %s" % (symbol.replace(" ", "_"), " ".join("%.1f" % c for c in cell)))
        sweeps.extend(line for r in sorted(swept, key=lambda r: r[:3]) for line in r[-1])
    for number, sizes in counts.items():
        assert len(sizes) == 1, (number, sizes)
        standard_total += next(iter(sizes))
    assert len(counts) == 230 and standard_total == 1731, (len(counts), standard_total)
    return lines, sweeps


def all_ops(sg):
    """Every operator as (3x3 int rotation, translation as Fractions), centring included."""
    out = []
    for op in sg.operations():
        rot = np.array(op.rot, dtype=float) / gemmi.Op.DEN
        tran = [Fraction(t, gemmi.Op.DEN) % 1 for t in op.tran]
        out.append((rot, tran))
    return out


ORIGIN_GROUPS = [
    (48, "P n n n"), (50, "P b a n"), (59, "P m m n"), (68, "C c c a"), (70, "F d d d"), (85, "P 4/n"),
    (86, "P 42/n"), (88, "I 41/a"), (125, "P 4/n b m"), (126, "P 4/n n c"), (129, "P 4/n m m"),
    (130, "P 4/n c c"), (133, "P 42/n b c"), (134, "P 42/n n m"), (137, "P 42/n m c"), (138, "P 42/n c m"),
    (141, "I 41/a m d"), (142, "I 41/a c d"), (201, "P n -3"), (203, "F d -3"), (222, "P n -3 n"),
    (224, "P n -3 m"), (227, "F d -3 m"), (228, "F d -3 c"),
]


def op_set(ops, shift):
    out = set()
    s = [Fraction(v).limit_denominator(8) for v in shift]
    for rot, tran in ops:
        r = np.round(rot).astype(int)
        rs = [sum(int(r[i, j]) * s[j] for j in range(3)) for i in range(3)]
        t = tuple((tran[i] + s[i] - rs[i]) % 1 for i in range(3))
        out.add((tuple(r.flatten()), t))
    return out


def setting(number, choice):
    for e in gemmi.spacegroup_table():
        if e.number == number and e.ext == choice:
            return gemmi.SpaceGroup(e.xhm())
    raise KeyError((number, choice))


def origin_lines():
    grid = [Fraction(i, 8) for i in range(-4, 4)]
    lines = []
    for number, symbol in ORIGIN_GROUPS:
        one = all_ops(setting(number, "1"))
        two = op_set(all_ops(setting(number, "2")), (0, 0, 0))
        shifts = [s for s in product(grid, repeat=3) if op_set(one, s) == two]
        assert shifts, symbol
        lines.append("ORIGIN %d %s %d %s" % (number, symbol.replace(" ", "_"), len(shifts),
                                             " ".join("%.3f" % float(v) for s in shifts for v in s)))
    return lines


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    lines, sweeps = site_lines()
    with open(os.path.join(OUT_DIR, "site_symmetry_reference.txt"), "w") as f:
        f.write("# Written by tools/make_site_symmetry_reference.py from gemmi %s\n" % gemmi.__version__)
        f.write("\n".join(lines) + "\n")
    with open(SWEEP_OUT, "w") as f:
        f.write("# Written by tools/make_site_symmetry_reference.py from gemmi %s\n" % gemmi.__version__)
        f.write("\n".join(sweeps) + "\n")
    with open(os.path.join(OUT_DIR, "origin_shift_reference.txt"), "w") as f:
        f.write("# Written by tools/make_site_symmetry_reference.py from gemmi %s\n" % gemmi.__version__)
        f.write("\n".join(origin_lines()) + "\n")


if __name__ == "__main__":
    main()
