#!/usr/bin/env bash
# Writes the 20,000-entry KDB of the KDB loader benchmark (AES, 6,000 rounds) with
# File::KeePass (Debian libfile-keepass-perl). Usage: make-bench-db.sh [output]
set -euo pipefail
out=${1:-/tmp/kdb-bench-20000.kdb}
perl - "$out" <<'PERL'
use strict;
use warnings;
use File::KeePass;
my $out = shift;
# 20 top-level groups with 2 sub-groups each; entries spread over all 60. The tree
# is built directly: add_entry checks every earlier entry for a unique id.
my (@groups, @all);
my $gid = 1000;
for my $t (1 .. 20) {
    my $top = {title => "Group $t", id => $gid++, entries => [], groups => []};
    push @groups, $top;
    push @all, $top;
    for my $s (1 .. 2) {
        my $sub = {title => "Sub $t.$s", id => $gid++, entries => []};
        push @{ $top->{groups} }, $sub;
        push @all, $sub;
    }
}
for my $i (1 .. 20000) {
    my $g = $all[$i % @all];
    my %e = (id => sprintf('bench%011d', $i), title => "Entry $i", username => "user$i",
             password => "password-$i-" . ('x' x ($i % 17)), url => "https://site$i.example.com/login",
             comment => "Note line 1 of entry $i\nNote line 2\n", icon => 0);
    $e{binary} = {"file$i.txt" => "attachment of entry $i\n" x 20} if $i % 50 == 0;
    push @{ $g->{entries} }, \%e;
}
my $k = File::KeePass->new;
$k->{groups} = \@groups;
$k->save_db($out, 'bench-password', {rounds => 6000});
print "$out\n";
PERL
