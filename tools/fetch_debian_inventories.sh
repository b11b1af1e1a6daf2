#!/usr/bin/env bash
# Fetches Debian documentation packages and extracts every objects.inv they ship, for the corpus
# test (tests/e2e/corpus_test.py).
#
#   tools/fetch_debian_inventories.sh [CACHE_DIR [PACKAGE...]]
#
# CACHE_DIR defaults to $KESTROLA_CORPUS_DIR, else $HOME/.cache/kestrola/inventories. Without
# PACKAGE arguments the built-in list below is fetched. Each inventory is stored as
# CACHE_DIR/PACKAGE__PATH, its path inside the package with "/" turned into "__" (so
# python-bs4-doc__usr__share__doc__python-bs4-doc__html.ru__objects.inv), and gets one line in
# CACHE_DIR/MANIFEST.tsv: file name, package, version, path, sha256, and the Sphinx release named
# in the package's HTML pages when one is. Packages already in the manifest are skipped, so an
# interrupted run can simply be started again. Set KEEP_DEBS=1 to keep the downloaded .deb files
# in CACHE_DIR/debs.
#
# Needs apt-get, apt-cache, dpkg-deb, tar and sha256sum, and package lists (run `apt-get update`
# once first). Only Debian's archive is contacted.
set -euo pipefail

# The list: 342 of the Debian 12 packages that `apt-file search -x 'objects\.inv$'` names, about
# 120 MB of downloads. From the ones whose .deb is under 1 MB: the 40 with the most objects, the 40
# with the most non-ASCII lines, the 15 smallest inventories, every package with more than one,
# and every fourth of the rest by name; plus the other producers and oddities seen among them
# (pydoctor's inventory in twisted-doc, non-ASCII header lines in python-arrow-doc and
# python-pybtex-doc, translations in developers-reference-* and python-bs4-doc) and the
# inventories of Python and Sphinx themselves. Every package of that search can be fetched with
#   tools/fetch_debian_inventories.sh DIR \
#     $(apt-file search -x 'objects\.inv$' | cut -d: -f1 | sort -u)
# (apt-file must be installed and updated first; about 2.2 GB).
default_packages() {
  cat <<'EOF'
alembic
alot-doc
beets-doc
bepasty
breathe-doc
bugwarrior
ceres-solver-doc
cloud-sptheme-common
cpl-plugin-muse-doc
cpl-plugin-visir-doc
debian-policy-ja
developers-reference
developers-reference-de
developers-reference-fr
developers-reference-it
developers-reference-ja
developers-reference-ru
dh-virtualenv
dput-ng-doc
emscripten-doc
fastd-doc
flent
flycheck-doc
gammu-doc
gdspy-doc
ghc-doc
goiardi-doc
hdf-compass-doc
hovercraft
jenkins-job-builder-doc
lesana
libahven-doc
libbotan-2-doc
libcalcium-doc
libcbor-doc
libcglm-doc
libflint-arb-doc
libgearman-doc
libgpuarray-doc
libharp-dev
libimath-doc
libixion-doc
libjs-mathjax-doc
liblognorm-doc
libopenexr-doc
liborcus-doc
libserd-doc
libtermpaint-dev
libx265-doc
llvmlite-doc
luma.emulator-doc
mash-doc
mopidy-doc
mopidy-podcast
networking-bagpipe-doc
notmuch-doc
openpaperwork-gtk-doc
patroni-doc
php-mockery-doc
pocl-doc
pybind11-doc
pylint-doc
pypy3-doc
pyqi
python-abydos-doc
python-agateexcel-doc
python-aioftp-doc
python-aiomysql-doc
python-amqp-doc
python-apptools-doc
python-apt-doc
python-arrow-doc
python-asyncssh-doc
python-azure-doc
python-betamax-doc
python-bidict-doc
python-bitstring-doc
python-blinker-doc
python-bs4-doc
python-bytecode-doc
python-case-doc
python-ceilometermiddleware-doc
python-certbot-dns-gehirn-doc
python-certbot-dns-rfc2136-doc
python-cffi-doc
python-cheetah-doc
python-cherrypy3-doc
python-cleo-doc
python-cloup-doc
python-cogent-doc
python-cookiecutter-doc
python-coverage-doc
python-cryptography-doc
python-cursive-doc
python-cypari2-doc
python-dbus-doc
python-digitalocean-doc
python-django-analytical-doc
python-django-auth-ldap-doc
python-django-braces-doc
python-django-channels-doc
python-django-contrib-comments-doc
python-django-debreach-doc
python-django-extensions-doc
python-django-graphene-doc
python-django-memoize-doc
python-django-otp-doc
python-django-pipeline-doc
python-django-registration-doc
python-django-split-settings-doc
python-django-taggit-doc
python-djangorestframework-simplejwt-doc
python-doit-doc
python-drizzle-doc
python-elasticsearch-doc
python-etcd3gw-doc
python-eventlet-doc
python-factory-boy-doc
python-ffcx-doc
python-flask-babel-doc
python-flask-doc
python-flask-login-doc
python-flask-restful-doc
python-flaskext.wtf-doc
python-flufl.lock-doc
python-freesasa-doc
python-funcsigs-doc
python-gabbi-doc
python-gevent-doc
python-git-doc
python-gitlab-doc
python-gpyfft-doc
python-gsd-doc
python-h5py-doc
python-hacking-doc
python-hiro-doc
python-icalendar-doc
python-intbitset-doc
python-itsdangerous-doc
python-jira-doc
python-jsonpath-rw-ext-doc
python-jupyter-client-doc
python-kafka-doc
python-kitchen-doc
python-kombu-doc
python-lazr.delegates-doc
python-libdiscid-doc
python-listparser-doc
python-logbook-doc
python-lxml-doc
python-ly-doc
python-m2r-doc
python-macholib-doc
python-manilaclient-doc
python-mdtraj-doc
python-mergedeep-doc
python-microversion-parse-doc
python-mistral-lib-doc
python-model-bakery-doc
python-monty-doc
python-murano-pkg-check-doc
python-nacl-doc
python-nbformat-doc
python-nose-doc
python-octavia-lib-doc
python-openshift-doc
python-os-client-config-doc
python-os-testr-doc
python-os-xenapi-doc
python-oslo.concurrency-doc
python-oslo.limit-doc
python-oslo.policy-doc
python-oslo.service-doc
python-oslo.vmware-doc
python-ovn-octavia-provider-doc
python-pamqp-doc
python-parso-doc
python-paste-doc
python-patsy-doc
python-peachpy-doc
python-pecan-doc
python-persistent-doc
python-pg8000-doc
python-pglast-doc
python-pint-doc
python-polib-doc
python-presets-doc
python-pskc-doc
python-psycopg-doc
python-psycopg2-doc
python-pwntools-doc
python-pyasn1-doc
python-pybtex-doc
python-pybtex-docutils-doc
python-pydicom-doc
python-pyepics-doc
python-pygit2-doc
python-pygresql-doc
python-pygtrie-doc
python-pylibsrtp-doc
python-pymeasure-doc
python-pyment-doc
python-pymongo-doc
python-pyorbital-doc
python-pyramid-jinja2-doc
python-pysaml2-doc
python-pyte-doc
python-pytest-mpi-doc
python-pythran-doc
python-pyxdg-doc
python-qstylizer-doc
python-qwt-doc
python-releases-doc
python-requests-mock-doc
python-rlp-doc
python-scrapy-doc
python-selenium-doc
python-senlinclient-doc
python-sfml-doc
python-simpy3-doc
python-slepc4py-doc
python-slixmpp-doc
python-soundfile-doc
python-sphinx-panels-doc
python-sqlalchemy-utils-doc
python-sqlobject-doc
python-stdnum-doc
python-stestr-doc
python-sushy-cli-doc
python-tablib-doc
python-tenacity-doc
python-testtools-doc
python-tld-doc
python-tornado-doc
python-tpm2-pytss-doc
python-transliterate-doc
python-trio-websocket-doc
python-txtorcon-doc
python-uncertainties-doc
python-vigra-doc
python-watcherclient-doc
python-webtest-doc
python-willow-doc
python-wtforms-doc
python-xlrd-docs
python-xstatic-doc
python-zstandard-doc
python3-aioopenssl
python3-aiosmtplib-doc
python3-aioxmpp-doc
python3-blends
python3-cassandra-doc
python3-dbus-fast
python3-django-axes-doc
python3-django-session-security
python3-flask-basicauth
python3-goocalendar
python3-headerparser-doc
python3-manuel
python3-minieigen
python3-numcodecs
python3-primecountpy-doc
python3-psd-tools-doc
python3-pyknon
python3-python-telegram-bot-doc
python3-python-utils
python3-screed
python3-skyfield
python3-smbus2-doc
python3-sphinx-rst-builder-doc
python3-sphinx-tabs-doc
python3-srp
python3-urlobject
python3-wtforms-json
python3.11-doc
pytidylib-doc
reclass-doc
sphinx-doc
sqlfluff-doc
subuser
tox
translate-toolkit-doc
tryton-client-doc
tryton-modules-account-cash-rounding
tryton-modules-account-dunning
tryton-modules-account-es
tryton-modules-account-invoice
tryton-modules-account-invoice-line-standalone
tryton-modules-account-payment-braintree
tryton-modules-account-payment-stripe
tryton-modules-account-statement-coda
tryton-modules-account-stock-continental
tryton-modules-account-tax-rule-country
tryton-modules-analytic-sale
tryton-modules-attendance
tryton-modules-bank
tryton-modules-carrier
tryton-modules-carrier-weight
tryton-modules-commission
tryton-modules-country
tryton-modules-customs
tryton-modules-dashboard
tryton-modules-google-maps
tryton-modules-marketing
tryton-modules-marketing-email
tryton-modules-party-relationship
tryton-modules-product-classification
tryton-modules-product-cost-warehouse
tryton-modules-product-price-list-dates
tryton-modules-production
tryton-modules-production-split
tryton-modules-project
tryton-modules-project-plan
tryton-modules-purchase-history
tryton-modules-purchase-request-quotation
tryton-modules-sale
tryton-modules-sale-credit-limit
tryton-modules-sale-extra
tryton-modules-sale-invoice-grouping
tryton-modules-sale-product-customer
tryton-modules-sale-shipment-cost
tryton-modules-sale-subscription
tryton-modules-sale-supply-production
tryton-modules-stock-forecast
tryton-modules-stock-lot
tryton-modules-stock-lot-sled
tryton-modules-stock-package-shipping-dpd
tryton-modules-stock-quantity-issue
tryton-modules-stock-split
tryton-modules-stock-supply-production
tryton-modules-user-role
tryton-modules-web-shop
tryton-modules-web-shop-vue-storefront-stripe
tryton-modules-web-user
twine
twisted-doc
vdirsyncer-doc
vmm-doc
weresync-doc
xonsh-doc
xtensor-blas-doc
xtensor-doc
EOF
}

cache=${1:-${KESTROLA_CORPUS_DIR:-$HOME/.cache/kestrola/inventories}}
shift || true
# Each name once, in the order given.
if [ "$#" -gt 0 ]; then
  mapfile -t packages < <(printf '%s\n' "$@" | awk 'NF && !seen[$0]++')
else
  mapfile -t packages < <(default_packages | awk 'NF && !/^#/ && !seen[$0]++')
fi

say() { echo "fetch_debian_inventories: $*" >&2; }

for tool in apt-get apt-cache dpkg-deb tar sha256sum; do
  command -v "$tool" >/dev/null || { say "$tool is missing"; exit 1; }
done

mkdir -p "$cache/debs"
cache=$(cd "$cache" && pwd)
manifest=$cache/MANIFEST.tsv
[ -f "$manifest" ] || printf 'file\tpackage\tversion\tpath\tsha256\tgenerator\n' >"$manifest"

# Leave out what is already fetched and what the archive no longer has (a name dropped since the
# list was made must not stop the rest).
declare -A fetched=() available=()
while IFS= read -r pkg; do
  [ -z "$pkg" ] || fetched[$pkg]=1
done < <(tail -n +2 "$manifest" | cut -f2)
while IFS= read -r pkg; do available[$pkg]=1; done < <(
  apt-cache show --no-all-versions -- "${packages[@]}" 2>/dev/null | sed -n 's/^Package: //p')
if [ "${#available[@]}" -eq 0 ]; then
  say "apt knows none of the packages; run 'apt-get update' first if it never ran"
  exit 1
fi
todo=()
for pkg in "${packages[@]}"; do
  if [ -n "${fetched[$pkg]:-}" ]; then
    continue
  elif [ -z "${available[$pkg]:-}" ]; then
    say "no candidate for $pkg, skipped"
  else
    todo+=("$pkg")
  fi
done
say "${#todo[@]} packages to fetch into $cache"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# apt-get download writes into the current folder; batches keep the number of runs small while
# one failing download costs only its batch.
batch=40
for ((i = 0; i < ${#todo[@]}; i += batch)); do
  chunk=("${todo[@]:i:batch}")
  (cd "$cache/debs" && apt-get -q -o APT::Sandbox::User=root download -- "${chunk[@]}") \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; say "a download failed"; }

  for pkg in "${chunk[@]}"; do
    deb=$(find "$cache/debs" -maxdepth 1 -name "${pkg}_*.deb" -print -quit)
    [ -n "$deb" ] || continue
    version=$(dpkg-deb -f "$deb" Version)
    tree=$work/tree
    rm -rf "$tree" "$work/data.tar"
    mkdir -p "$tree"
    dpkg-deb --fsys-tarfile "$deb" >"$work/data.tar"
    # tar exits non-zero when the pattern matches nothing; the list says every package has one.
    tar -x -C "$tree" -f "$work/data.tar" --wildcards '*objects.inv' 2>/dev/null || true
    # The inventory does not say which Sphinx wrote it; the footer of the HTML pages often does
    # ("Created using Sphinx 5.3.0.").
    generator=$( (tar -xO -f "$work/data.tar" --wildcards '*.html' 2>/dev/null || true) |
      grep -a -o -m1 -E 'Sphinx</a> [0-9]+\.[0-9]+(\.[0-9]+)?' | sed 's/<\/a>//' || true)
    found=0
    while IFS= read -r -d '' inv; do
      path=${inv#"$tree"/}
      # A link is left out: it names a file elsewhere, in this package (taken as itself) or in
      # another one.
      if [ -L "$inv" ]; then
        say "$pkg: /$path is a link to $(readlink "$inv"), skipped"
        continue
      fi
      name=${pkg}__${path//\//__}
      cp "$inv" "$cache/$name"
      sum=$(sha256sum "$cache/$name" | cut -d' ' -f1)
      printf '%s\t%s\t%s\t/%s\t%s\t%s\n' "$name" "$pkg" "$version" "$path" "$sum" "$generator" \
        >>"$manifest"
      found=$((found + 1))
    done < <(find "$tree" \( -type f -o -type l \) -name objects.inv -print0 | sort -z)
    if [ "$found" -eq 0 ]; then
      # Recorded all the same, so that a later run does not fetch it again.
      printf '\t%s\t%s\t\t\t%s\n' "$pkg" "$version" "$generator" >>"$manifest"
      say "$pkg ships no objects.inv"
    fi
    [ "${KEEP_DEBS:-0}" = 1 ] || rm -f "$deb"
  done
done

files=$(awk -F'\t' 'NR > 1 && $1 != ""' "$manifest" | wc -l)
pkgs=$(awk -F'\t' 'NR > 1 && $1 != "" {print $2}' "$manifest" | sort -u | wc -l)
say "$files inventories from $pkgs packages in $cache"
