#!/usr/bin/perl
# Prints a Palm database as Debian's Palm::PDB module reads it, in the
# canonical text form the end-to-end test compares with its own reader:
# header fields, then one line per record with its bytes in hex.
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;

my $file = shift or die "usage: pdb_dump.pl FILE.pdb\n";
my $pdb = Palm::PDB->new;
$pdb->Load($file) or die "Palm::PDB cannot load $file\n";

# Palm::PDB turns the header's bits into names; put them back as the number.
my %attribute_bits = (
    ResDB => 0x0001, ReadOnly => 0x0002, AppInfoDirty => 0x0004, Backup => 0x0008,
    OKToInstallNewer => 0x0010, ResetAfterInstall => 0x0020, CopyPrevention => 0x0040,
    Stream => 0x0080, Hidden => 0x0100, LaunchableData => 0x0200, Recyclable => 0x0400,
    Bundle => 0x0800, Open => 0x8000,
);
my $attributes = 0;
for my $name (keys %{ $pdb->{attributes} }) {
    $attributes |= $attribute_bits{$name} if exists $attribute_bits{$name};
}

print "name $pdb->{name}\n";
print "attributes $attributes\n";
print "version $pdb->{version}\n";
print "ctime $pdb->{ctime}\n";
print "mtime $pdb->{mtime}\n";
print "baktime $pdb->{baktime}\n";
print "modnum $pdb->{modnum}\n";
print "type $pdb->{type}\n";
print "creator $pdb->{creator}\n";
print "seed $pdb->{uniqueIDseed}\n";
my @records = @{ $pdb->{records} || [] };
print "records ", scalar(@records), "\n";
my %record_bits = (Delete => 0x80, Dirty => 0x40, Busy => 0x20, Secret => 0x10);
for my $i (0 .. $#records) {
    my $record = $records[$i];
    my $bits = $record->{category} // 0;
    for my $name (keys %{ $record->{attributes} || {} }) {
        $bits |= $record_bits{$name} if exists $record_bits{$name};
        $bits |= 0x08 if $name eq 'archive';
    }
    printf "record %d id %d attributes %d length %d %s\n", $i, $record->{id}, $bits,
        length($record->{data}), unpack("H*", $record->{data});
}
